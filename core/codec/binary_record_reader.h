// Little-endian record reader over an input byte stream that never reads past the payload
// length its caller declared; optional running CRC-32 and a byte count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

namespace kv {

struct Aabb2;

// A short-lived adaptor filled by the caller. Every operation checks `remaining` first, then
// reads, and only then feeds the CRC, `remaining` and `bytesRead`; a failed read changes none
// of them. Failures throw std::runtime_error with a fixed message.
//
// With a staging block the reader fetches the payload a block at a time (never past
// `remaining`) and feeds the CRC as each block arrives, which spares a stream call per field;
// the CRC covers the whole payload once `remaining` is 0. A stream that ends early fails at the
// same read, with the same message, as without a block, but the reader is not used again.
struct BinaryRecordReader {
  std::istream* stream = nullptr;  // Not owned.
  std::uint64_t remaining = 0;     // Bytes of the declared payload still allowed.
  std::uint32_t* crc = nullptr;    // The caller's CRC-32 register, or null for none.
  std::uint64_t bytesRead = 0;     // Bytes read through this reader so far.
  std::span<char> block{};         // The caller's staging block, or empty for none.
  std::size_t blockAt = 0;         // Next fetched byte not yet read.
  std::size_t blockEnd = 0;        // End of the fetched bytes in the block.

  // A length above `remaining` fails; a length of 0 then returns at once.
  void readBytes(void* out, std::uint64_t length);
  std::uint8_t readU8();
  std::uint16_t readU16();
  std::uint32_t readU32();
  std::uint64_t readU64();
  // A u32 byte count, refused above `maxLength`, then that many bytes.
  std::string readString(std::uint32_t maxLength);
};

// Four u64 bit patterns into minimum x, minimum y, maximum x, maximum y; no check of finiteness
// or order.
Aabb2 readAabb2(BinaryRecordReader& reader);

}  // namespace kv
