// Little-endian record writer over an output byte stream.
#include "core/codec/binary_record_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "core/codec/crc32.h"
#include "core/codec/little_endian.h"
#include "core/geometry/aabb2.h"

namespace kv {
namespace {

template <typename T>
void writeLittleEndian(BinaryRecordWriter& writer, T value) {
  std::array<std::byte, sizeof(T)> bytes;
  storeLittleEndian(bytes.data(), value);
  writer.writeBytes(bytes.data(), bytes.size());
}

// Writes the bytes to the stream and then feeds the CRC; throws before feeding on a fault.
void passOn(BinaryRecordWriter& writer, const void* bytes, std::size_t length) {
  // std::ostream::write takes a signed count; huge blocks go in pieces it can represent.
  constexpr std::size_t kMaxPiece =
      static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max());
  const char* at = static_cast<const char*>(bytes);
  std::size_t left = length;
  while (left > 0) {
    const std::size_t piece = std::min(left, kMaxPiece);
    writer.stream->write(at, static_cast<std::streamsize>(piece));
    if (!*writer.stream) throw std::runtime_error("binary write failed");
    at += piece;
    left -= piece;
  }
  // The CRC runs over the original pointer because `at` has moved past the data by now.
  if (writer.crc != nullptr) crc32Update(*writer.crc, bytes, length);
}

}  // namespace

void BinaryRecordWriter::writeBytes(const void* bytes, std::size_t length) {
  if (length == 0) return;
  // With 6 bytes staged in a block of 8, a 4-byte write flushes first and is then staged alone; a
  // 10-byte write flushes and bypasses the block. Flushing first keeps the bytes in order. Without
  // a block both sizes are 0, so every write takes the direct path.
  if (block.size() - staged < length) {
    flush();
    // What does not fit an empty block goes straight through.
    if (block.size() < length) {
      passOn(*this, bytes, length);
      bytesWritten += length;
      return;
    }
  }
  std::memcpy(block.data() + staged, bytes, length);
  staged += length;
  bytesWritten += length;
}

void BinaryRecordWriter::flush() {
  if (staged == 0) return;
  const std::size_t length = staged;
  // Cleared before passing on, so if that throws, the staged bytes are not sent again by a later
  // flush; bytesWritten still includes them.
  staged = 0;
  passOn(*this, block.data(), length);
}

void BinaryRecordWriter::writeU8(std::uint8_t value) {
  writeLittleEndian(*this, value);
}
void BinaryRecordWriter::writeU16(std::uint16_t value) {
  writeLittleEndian(*this, value);
}
void BinaryRecordWriter::writeU32(std::uint32_t value) {
  writeLittleEndian(*this, value);
}
void BinaryRecordWriter::writeU64(std::uint64_t value) {
  writeLittleEndian(*this, value);
}

void BinaryRecordWriter::writeString(std::string_view text) {
  // Checking before the prefix goes out leaves the output untouched on refusal and keeps the
  // narrowing to 32 bits lossless.
  if (text.size() > kMaxBinaryStringBytes) throw std::runtime_error("binary string too large");
  writeU32(static_cast<std::uint32_t>(text.size()));
  writeBytes(text.data(), text.size());
}

// Writing the bits instead of a converted number preserves negative zero and NaN payloads exactly.
void writeF64(BinaryRecordWriter& writer, double value) {
  writer.writeU64(std::bit_cast<std::uint64_t>(value));
}

void writeAabb2(BinaryRecordWriter& writer, const Aabb2& box) {
  writeF64(writer, box.minX);
  writeF64(writer, box.minY);
  writeF64(writer, box.maxX);
  writeF64(writer, box.maxY);
}

}  // namespace kv
