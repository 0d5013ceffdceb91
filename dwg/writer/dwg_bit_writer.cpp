/*
 * Packs numbers, texts and handles into a growing byte vector at any bit offset. bytes_ and
 * bitCount_ move together: the vector holds just enough bytes for the bits written, and the unused
 * low bits of the last byte stay zero, so new bits can be ORed in. Larger values are split into
 * bytes that pass through rawChar, and the coded numbers first write a 2-bit selector that says
 * what follows. crc16 and the modular functions work on plain bytes, outside the bit stream.
 */
#include "dwg/writer/dwg_bit_writer.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace kv::dwg {

namespace {

constexpr std::array<std::uint16_t, 256> makeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    table[i] = static_cast<std::uint16_t>(c);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = makeCrcTable();

// Texts longer than a bit-short length cannot be written.
constexpr std::size_t kMaxTextBytes = 0xFFFF;

}  // namespace

// The result can seed the next call, so a run of bytes may be checked in pieces; an empty span
// returns the seed.
std::uint16_t crc16(std::uint16_t seed, std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = seed;
  for (const std::uint8_t b : bytes)
    crc = (crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF];
  return static_cast<std::uint16_t>(crc);
}

void BitWriter::bit(bool value) {
  const std::uint64_t index = bitCount_ >> 3;
  if (index == bytes_.size()) bytes_.push_back(0);
  if (value) bytes_[index] |= static_cast<std::uint8_t>(0x80u >> (bitCount_ & 7));
  ++bitCount_;
}

// Bits of value above count are masked off. With 6 bits used, bits(0xA5, 8) ends the open byte
// with the top two bits, 10, and puts the other six, 0x25, into a new byte as 0x94.
void BitWriter::bits(std::uint32_t value, int count) {
  // Most significant first: the open byte is filled, then each further byte, a piece at a time.
  while (count > 0) {
    const int used = static_cast<int>(bitCount_ & 7);
    if (used == 0) bytes_.push_back(0);
    const int room = 8 - used;
    const int take = count < room ? count : room;
    const std::uint32_t piece = (value >> (count - take)) & ((1u << take) - 1u);
    bytes_.back() |= static_cast<std::uint8_t>(piece << (room - take));
    bitCount_ += static_cast<std::uint64_t>(take);
    count -= take;
  }
}

void BitWriter::rawShort(std::uint16_t value) {
  rawChar(static_cast<std::uint8_t>(value & 0xFF));
  rawChar(static_cast<std::uint8_t>(value >> 8));
}

void BitWriter::rawLong(std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    rawChar(static_cast<std::uint8_t>(value >> (8 * i)));
}

void BitWriter::rawDouble(double value) {
  const auto word = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i)
    rawChar(static_cast<std::uint8_t>(word >> (8 * i)));
}

// Keeps the low 16 bits, so -1 goes out as 0xFFFF in the long form. 200 takes code 1 and one byte,
// 10 bits in all; 256 has a code of its own and takes 2.
void BitWriter::bitShort(std::int32_t value) {
  const auto word = static_cast<std::uint16_t>(value);
  if (word == 0) return bitPair(2);
  if (word == 256) return bitPair(3);
  if (word < 256) {
    bitPair(1);
    return rawChar(static_cast<std::uint8_t>(word));
  }
  bitPair(0);
  rawShort(word);
}

void BitWriter::bitLong(std::int32_t value) {
  if (value == 0) return bitPair(2);
  if (value > 0 && value < 256) {
    bitPair(1);
    return rawChar(static_cast<std::uint8_t>(value));
  }
  bitPair(0);
  rawLong(static_cast<std::uint32_t>(value));
}

void BitWriter::bitDouble(double value) {
  if (value == 1.0) return bitPair(1);
  // Negative zero equals 0.0, so the sign test sends it to the long form, which keeps its sign.
  if (value == 0.0 && !std::signbit(value)) return bitPair(2);
  wholeBitDouble(value);
}

void BitWriter::wholeBitDouble(double value) {
  bitPair(0);
  rawDouble(value);
}

void BitWriter::defaultDouble(double value, double defaultValue) {
  const auto word = std::bit_cast<std::uint64_t>(value);
  const auto base = std::bit_cast<std::uint64_t>(defaultValue);
  if (word == base) return bitPair(0);
  // The two patch forms replace the low 4 or 6 bytes of the default.
  if ((word >> 32) == (base >> 32)) {
    bitPair(1);
    for (int i = 0; i < 4; ++i)
      rawChar(static_cast<std::uint8_t>(word >> (8 * i)));
    return;
  }
  if ((word >> 48) == (base >> 48)) {
    bitPair(2);
    // Bytes 4 and 5 go before bytes 0 to 3, so this form is not in plain low-to-high order.
    rawChar(static_cast<std::uint8_t>(word >> 32));
    rawChar(static_cast<std::uint8_t>(word >> 40));
    for (int i = 0; i < 4; ++i)
      rawChar(static_cast<std::uint8_t>(word >> (8 * i)));
    return;
  }
  bitPair(3);
  rawDouble(value);
}

void BitWriter::point3(const Point3& p) {
  bitDouble(p.x);
  bitDouble(p.y);
  bitDouble(p.z);
}

void BitWriter::wholePoint3(const Point3& p) {
  wholeBitDouble(p.x);
  wholeBitDouble(p.y);
  wholeBitDouble(p.z);
}

void BitWriter::rawPoint2(double x, double y) {
  rawDouble(x);
  rawDouble(y);
}

void BitWriter::thickness(double value) {
  if (value == 0.0) return bit(true);
  bit(false);
  bitDouble(value);
}

void BitWriter::extrusion(const Point3& normal) {
  if (normal == Point3{0.0, 0.0, 1.0}) return bit(true);
  bit(false);
  point3(normal);
}

void BitWriter::text(std::string_view bytes) {
  if (bytes.size() > kMaxTextBytes)
    throw std::runtime_error("DWG export cannot carry texts longer than 65535 bytes");
  bitShort(static_cast<std::int32_t>(bytes.size()));
  for (const char c : bytes)
    rawChar(static_cast<std::uint8_t>(c));
}

// Leading zero bytes are dropped: code 5 with value 0x1A2 gives 0x52 0x01 0xA2 on a byte boundary,
// and value 0 gives a count of 0 and no bytes.
void BitWriter::handle(HandleCode code, std::uint64_t value) {
  std::uint8_t out[8];
  int count = 0;
  for (std::uint64_t v = value; v != 0; v >>= 8)
    out[count++] = static_cast<std::uint8_t>(v & 0xFF);
  bits(static_cast<std::uint32_t>(code), 4);
  bits(static_cast<std::uint32_t>(count), 4);
  for (int i = count - 1; i >= 0; --i)
    rawChar(out[i]);
}

void BitWriter::append(const BitWriter& other) {
  const std::uint64_t whole = other.bitCount_ >> 3;
  if ((bitCount_ & 7) == 0) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(),
                  other.bytes_.begin() + static_cast<std::ptrdiff_t>(whole));
    bitCount_ += whole * 8;
  } else {
    for (std::uint64_t i = 0; i < whole; ++i)
      rawChar(other.bytes_[i]);
  }
  const int rest = static_cast<int>(other.bitCount_ & 7);
  // The leftover bits sit at the top of other's last byte: of 11 bits, byte 1 is shifted right by
  // 5 to give the last 3.
  if (rest != 0) bits(static_cast<std::uint32_t>(other.bytes_[whole] >> (8 - rest)), rest);
}

void BitWriter::patchRawLong(std::uint64_t bitPosition, std::uint32_t value) {
  // Goes bit by bit because the position need not be byte-aligned, and clears as well as sets
  // because the old bits may be 1. bitCount_ stays as it is.
  for (int i = 0; i < 32; ++i) {
    const std::uint64_t at = bitPosition + static_cast<std::uint64_t>(i);
    const bool set = ((value >> (8 * (i / 8) + 7 - (i % 8))) & 1u) != 0;
    const auto mask = static_cast<std::uint8_t>(0x80u >> (at & 7));
    if (set)
      bytes_[at >> 3] |= mask;
    else
      bytes_[at >> 3] &= static_cast<std::uint8_t>(~mask);
  }
}

void appendModularChar(std::vector<std::uint8_t>& out, std::int64_t value) {
  const bool negative = value < 0;
  std::uint64_t v =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // The last byte has only six value bits beside the sign, hence 0x3F: 100 becomes 0xE4 0x00, and
  // -100 becomes 0xE4 0x40.
  while (v > 0x3F) {
    out.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v | (negative ? 0x40 : 0)));
}

void appendModularShort(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint32_t v = value;
  while (v > 0x7FFF) {
    const std::uint32_t word = (v & 0x7FFF) | 0x8000;
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    v >>= 15;
  }
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace kv::dwg
