// Little-endian record writer over an output byte stream, with an optional running CRC-32 and
// a byte count; the primitive that the program's binary formats are written with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>

namespace kv {

struct Aabb2;

// Longest string a record may carry (16 MiB); larger ones are refused before any byte is
// written so that a reader with the same limit can always read back what was written.
inline constexpr std::size_t kMaxBinaryStringBytes = 16u * 1024u * 1024u;

// A short-lived adaptor filled by the caller. Every operation writes to the stream, checks the
// stream state, and only then feeds the CRC and the count, so both cover exactly the bytes
// that were written successfully. Failures throw std::runtime_error.
//
// With a staging block the writer works in blocks instead: the bytes gather in the block and
// go to the stream and the CRC a whole block at a time, which spares a stream call per field.
// The count then covers every byte handed over; a stream fault surfaces when a block is passed
// on, at the latest at flush(), which the caller must call before using the stream or the CRC.
struct BinaryRecordWriter {
  std::ostream* stream = nullptr;  // Not owned.
  std::uint32_t* crc = nullptr;    // The caller's CRC-32 register, or null for none.
  std::uint64_t bytesWritten = 0;  // Bytes written through this writer so far.
  std::span<char> block{};         // The caller's staging block, or empty for none.
  std::size_t staged = 0;          // Bytes waiting in the block.

  // A length of 0 does nothing at all.
  void writeBytes(const void* bytes, std::size_t length);
  // Passes the staged bytes on to the stream and the CRC; nothing to do without a block.
  void flush();
  void writeU8(std::uint8_t value);
  void writeU16(std::uint16_t value);
  void writeU32(std::uint32_t value);
  void writeU64(std::uint64_t value);
  // A u32 byte count and the bytes, no terminator; at most kMaxBinaryStringBytes.
  void writeString(std::string_view text);
};

// The value's u64 bit pattern.
void writeF64(BinaryRecordWriter& writer, double value);

// Four u64 bit patterns: minimum x, minimum y, maximum x, maximum y.
void writeAabb2(BinaryRecordWriter& writer, const Aabb2& box);

}  // namespace kv
