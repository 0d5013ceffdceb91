// Payload-bounded little-endian record reader over an input byte stream.
#include "core/codec/binary_record_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <istream>
#include <limits>
#include <stdexcept>

#include "core/codec/crc32.h"
#include "core/codec/little_endian.h"
#include "core/geometry/aabb2.h"

namespace kv {
namespace {

template <typename T>
T readLittleEndian(BinaryRecordReader& reader) {
  std::array<std::byte, sizeof(T)> bytes;
  reader.readBytes(bytes.data(), bytes.size());
  return loadLittleEndian<T>(bytes.data());
}

// Reads exactly length bytes from the stream and then feeds the CRC.
void readThrough(BinaryRecordReader& reader, char* at, std::uint64_t length) {
  // std::istream::read takes a signed count; huge blocks come in pieces it can represent.
  constexpr std::uint64_t kMaxPiece =
      static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max());
  char* const start = at;
  std::uint64_t left = length;
  while (left > 0) {
    const std::uint64_t piece = std::min(left, kMaxPiece);
    reader.stream->read(at, static_cast<std::streamsize>(piece));
    if (static_cast<std::uint64_t>(reader.stream->gcount()) != piece) {
      throw std::runtime_error("truncated binary input");
    }
    at += piece;
    left -= piece;
  }
  if (reader.crc != nullptr) crc32Update(*reader.crc, start, static_cast<std::size_t>(length));
}

// Serves length bytes (at most `remaining`) from the staging block, fetching as it empties.
// A fetch keeps whatever part of a block arrives, so a short stream fails only at the read
// that needs the missing bytes.
void readFromBlock(BinaryRecordReader& reader, char* at, std::uint64_t length) {
  std::uint64_t unfetched = reader.remaining - (reader.blockEnd - reader.blockAt);
  std::uint64_t left = length;
  while (left > 0) {
    if (reader.blockAt == reader.blockEnd) {
      if (left >= reader.block.size()) {
        readThrough(reader, at, left);
        return;
      }
      const std::uint64_t want = std::min<std::uint64_t>(unfetched, reader.block.size());
      reader.stream->read(reader.block.data(), static_cast<std::streamsize>(want));
      const auto got = static_cast<std::size_t>(reader.stream->gcount());
      if (got == 0) throw std::runtime_error("truncated binary input");
      if (reader.crc != nullptr) crc32Update(*reader.crc, reader.block.data(), got);
      reader.blockAt = 0;
      reader.blockEnd = got;
      unfetched -= got;
    }
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, reader.blockEnd - reader.blockAt));
    std::memcpy(at, reader.block.data() + reader.blockAt, piece);
    reader.blockAt += piece;
    at += piece;
    left -= piece;
  }
}

}  // namespace

void BinaryRecordReader::readBytes(void* out, std::uint64_t length) {
  if (length > remaining) throw std::runtime_error("binary record exceeds declared payload");
  if (length == 0) return;
  if (block.empty()) {
    readThrough(*this, static_cast<char*>(out), length);
  } else {
    readFromBlock(*this, static_cast<char*>(out), length);
  }
  remaining -= length;
  bytesRead += length;
}

std::uint8_t BinaryRecordReader::readU8() {
  return readLittleEndian<std::uint8_t>(*this);
}
std::uint16_t BinaryRecordReader::readU16() {
  return readLittleEndian<std::uint16_t>(*this);
}
std::uint32_t BinaryRecordReader::readU32() {
  return readLittleEndian<std::uint32_t>(*this);
}
std::uint64_t BinaryRecordReader::readU64() {
  return readLittleEndian<std::uint64_t>(*this);
}

std::string BinaryRecordReader::readString(std::uint32_t maxLength) {
  const std::uint32_t length = readU32();
  if (length > maxLength) throw std::runtime_error("invalid binary string length");
  // Refuse a count the payload cannot hold before allocating room for it.
  if (length > remaining) throw std::runtime_error("binary record exceeds declared payload");
  std::string text(length, '\0');
  readBytes(text.data(), length);
  return text;
}

Aabb2 readAabb2(BinaryRecordReader& reader) {
  Aabb2 box = Aabb2::empty();
  box.minX = std::bit_cast<double>(reader.readU64());
  box.minY = std::bit_cast<double>(reader.readU64());
  box.maxX = std::bit_cast<double>(reader.readU64());
  box.maxY = std::bit_cast<double>(reader.readU64());
  return box;
}

}  // namespace kv
