// Reads that stay inside one record body of the native file.
#include "document_io/kvbin/record_bounds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>

#include "core/codec/binary_record_reader.h"
#include "document_io/kvbin/kvbin_layout.h"

namespace kv {

namespace {

// Piece size of skipBytes: small enough for the stack.
constexpr std::uint64_t kSkipChunkBytes = 4096;

}  // namespace

void skipBytes(BinaryRecordReader& reader, std::uint64_t n) {
  std::array<unsigned char, kSkipChunkBytes> buffer;
  while (n > 0) {
    // 10,000 bytes go as 4,096, 4,096 and 1,808; what lands in the buffer is never looked at.
    const std::uint64_t piece = std::min(n, kSkipChunkBytes);
    reader.readBytes(buffer.data(), piece);
    n -= piece;
  }
}

void requireRecordBytes(const BinaryRecordReader& reader, std::uint64_t recordStart,
                        std::uint64_t bodyLength, std::uint64_t n) {
  const std::uint64_t used = reader.bytesRead - recordStart;
  // The first test keeps the subtraction in the second from wrapping when the body is already
  // overread. With 12 of 20 bytes used, n = 8 passes and n = 9 throws.
  if (used > bodyLength || bodyLength - used < n) {
    throw std::runtime_error("invalid KVBIN06 record length");
  }
}

std::uint64_t recordBytesLeft(const BinaryRecordReader& reader, std::uint64_t recordStart,
                              std::uint64_t bodyLength) {
  // With n = 0 only the overread test remains, so the subtraction below cannot wrap.
  requireRecordBytes(reader, recordStart, bodyLength, 0);
  return bodyLength - (reader.bytesRead - recordStart);
}

std::string readRecordString(BinaryRecordReader& reader, std::uint64_t recordStart,
                             std::uint64_t bodyLength) {
  requireRecordBytes(reader, recordStart, bodyLength, 4);
  const std::uint32_t length = reader.readU32();
  if (length > kKvbinMaxStringBytes) throw std::runtime_error("invalid KVBIN06 string length");
  // Checked before the string is made, so a length that passes the limit but not the body
  // allocates nothing. An empty string passes with no bytes left.
  requireRecordBytes(reader, recordStart, bodyLength, length);
  std::string text(length, '\0');
  reader.readBytes(text.data(), length);
  return text;
}

double readF64(BinaryRecordReader& reader) {
  return std::bit_cast<double>(reader.readU64());
}

}  // namespace kv
