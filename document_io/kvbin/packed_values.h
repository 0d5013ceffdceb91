// The value forms of the packed entity records of the native file: counts in groups of seven
// bits, and reals as the bytes in which they differ from a reference value, two reals to a
// control byte. A coordinate near the one before it, or a round number, takes a few bytes
// instead of eight, and every real reads back with the bits it was written with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Bytes of the longest count: 64 bits in groups of seven.
inline constexpr std::size_t kPackedCountMaxBytes = 10;

// A real is written as r = bits(value) ^ bits(reference) under a 4-bit code: 0 for r = 0;
// 1 to 8 for the low n = code bytes of r (its high bytes are zero); 9 to 15 for the high
// n = code - 8 bytes (its low bytes are zero). Two codes share a control byte, the first in its
// low half; each real's bytes follow where that real is written. A record that ends on the
// first half of a control byte leaves the other half 0.
inline constexpr std::uint8_t kPackedRealHighCodes = 8;

// The whole number n of grid steps (kKvbinGridStep) that a value is, as kvbinGridValue(n) gives
// it back bit for bit; nothing for a value off the grid, -0.0 among them, or beyond 2^51 steps.
std::optional<std::int64_t> kvbinGridSteps(double value);
double kvbinGridValue(std::int64_t steps);

// The bytes a real takes beside its share of a control byte.
std::size_t packedRealBytes(double value, double reference);
std::size_t packedPredictedBytes(double value, double prediction);
std::size_t packedStepsBytes(std::int64_t value, std::int64_t reference);

// Appends packed values to a buffer kept for the next record. The first `front` bytes of the
// buffer are left free for a record header placed in front of the body.
class PackedWriter {
 public:
  explicit PackedWriter(std::size_t front = 0) : front_(front) { clear(); }

  void clear();
  // The bytes written since clear(), after the free front.
  std::span<const std::byte> body() const;
  std::size_t bodySize() const { return size_ - front_; }
  // The body with `header` copied into the free front just before it; the header must fit.
  std::span<const std::byte> framed(std::span<const std::byte> header);

  void u8(std::uint8_t value);
  void u16(std::uint16_t value);
  void u32(std::uint32_t value);
  void count(std::uint64_t value);
  // A signed value as a count: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
  void integer(std::int32_t value);
  // A count of bytes and the bytes.
  void text(std::string_view value);
  void real(double value, double reference = 0.0);
  // A real as its distance in representable doubles from `prediction`, under the same codes.
  void predicted(double value, double prediction);
  // A whole number as its difference from `reference`, under the same codes.
  void steps(std::int64_t value, std::int64_t reference = 0);
  // Ends the pairing of reals: the next real opens a control byte of its own.
  void endReals() { control_ = kNoControl; }

 private:
  static constexpr std::size_t kNoControl = ~std::size_t{0};
  // Room for n more bytes, and 8 bytes past them for the whole-word stores of the reals.
  std::byte* room(std::size_t n);
  void residual(std::uint64_t value);

  std::vector<std::byte> bytes_;
  std::size_t front_;
  std::size_t size_ = 0;
  std::size_t control_ = kNoControl;
};

// Reads packed values from one record's bytes. Every read checks what is left first and throws
// std::runtime_error "KVBIN06 packed record overrun" when the record ends too soon.
class PackedReader {
 public:
  explicit PackedReader(std::span<const std::byte> bytes)
      : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  // Throws the overrun error unless n bytes are left.
  void require(std::uint64_t n) const;

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  // Throws "invalid KVBIN06 packed count" for more than ten bytes or more than 64 bits.
  std::uint64_t count();
  // A count of at most `limit`, else `message`.
  std::uint32_t count32(std::uint32_t limit, const char* message);
  // Throws "invalid KVBIN06 packed count" for a value beyond 32 bits.
  std::int32_t integer();
  // Throws "invalid KVBIN06 string length" above the string limit.
  std::string text();
  double real(double reference = 0.0);
  double predicted(double prediction);
  std::int64_t steps(std::int64_t reference = 0);
  // Ends the pairing of reals; throws "invalid KVBIN06 packed real" when the unused half of the
  // last control byte is not 0.
  void endReals();

 private:
  std::uint64_t loadBytes(std::size_t n);
  std::uint64_t residual();

  const std::byte* at_;
  const std::byte* end_;
  std::uint8_t pendingCode_ = 0;
  bool pending_ = false;
};

}  // namespace kv
