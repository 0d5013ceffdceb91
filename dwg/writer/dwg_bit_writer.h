// The bit-level encodings of DWG R2000 files: bits most significant first, the 2-bit coded
// numbers with their defaults, handle references, modular numbers and the format's CRC-16.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::dwg {

struct Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  friend bool operator==(const Point3&, const Point3&) = default;
};

// Handle reference codes of the object handle streams.
enum class HandleCode : std::uint8_t {
  kPlain = 0,
  kSoftOwner = 2,
  kHardOwner = 3,
  kSoftPointer = 4,
  kHardPointer = 5,
};

// CRC-16 with the reflected polynomial 0xA001, as the format checks its sections with.
std::uint16_t crc16(std::uint16_t seed, std::span<const std::uint8_t> bytes);

class BitWriter {
 public:
  void bit(bool value);
  void bits(std::uint32_t value, int count);
  void rawChar(std::uint8_t value) { bits(value, 8); }
  void rawShort(std::uint16_t value);
  void rawLong(std::uint32_t value);
  void rawDouble(double value);
  void bitShort(std::int32_t value);
  void bitLong(std::int32_t value);
  void bitDouble(double value);
  // A bit double in its long form (code 0 and the eight bytes), whatever its value.
  void wholeBitDouble(double value);
  void bitPair(std::uint32_t value) { bits(value, 2); }
  // A double with a default: written as the shortest form that restores it exactly.
  void defaultDouble(double value, double defaultValue);
  void point3(const Point3& p);
  void wholePoint3(const Point3& p);
  void rawPoint2(double x, double y);
  // Thickness 0 and extrusion (0, 0, 1) take one bit each.
  void thickness(double value);
  void extrusion(const Point3& normal);
  // A text in the drawing's code page; throws std::runtime_error past 65535 bytes.
  void text(std::string_view bytes);
  // A handle reference: code, byte count, then the value's bytes most significant first.
  void handle(HandleCode code, std::uint64_t value);
  void append(const BitWriter& other);
  // Overwrites 32 bits at a bit position written before, least significant byte first.
  void patchRawLong(std::uint64_t bitPosition, std::uint32_t value);

  std::uint64_t bitCount() const { return bitCount_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> takeBytes() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t bitCount_ = 0;
};

// A modular char: seven bits a byte, low first; the last byte carries the sign in 0x40.
void appendModularChar(std::vector<std::uint8_t>& out, std::int64_t value);
// A modular short: 15 bits a little-endian word, low first; 0x8000 marks a following word.
void appendModularShort(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace kv::dwg
