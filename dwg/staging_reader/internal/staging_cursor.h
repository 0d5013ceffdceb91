// Bounds-checked little-endian reads over the bytes of a staging file; every fault throws.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codec/little_endian.h"
#include "core/encoding/utf8.h"
#include "core/geometry/vec2.h"

namespace kv::staging_internal {

// A read fault; an empty message means the read fails without a reason line.
struct StagingFault {
  std::string message;
};

inline constexpr const char* kTruncated = "truncated DWG staging file";
// Strings beyond 1 MiB are not names or texts a drawing holds.
inline constexpr std::uint32_t kMaxStringBytes = 0x100000;
// Coordinates beyond this magnitude lose every useful digit in later transforms.
inline constexpr double kMaxMagnitude = 1e15;

[[noreturn]] inline void fail(std::string message = {}) {
  throw StagingFault{std::move(message)};
}

class StagingCursor {
 public:
  explicit StagingCursor(std::span<const std::byte> bytes, std::size_t at)
      : bytes_(bytes), at_(at) {}

  std::size_t position() const { return at_; }
  std::size_t remaining() const { return bytes_.size() - at_; }

  // Fails with the truncation message unless count items of itemBytes each could still follow;
  // keeps a hostile count from sizing a vector beyond what the file can fill.
  void requireItems(std::uint64_t count, std::size_t itemBytes) const {
    if (itemBytes != 0 && count > remaining() / itemBytes) fail(kTruncated);
  }

  std::span<const std::byte> raw(std::size_t n) { return {take(n), n}; }
  std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }
  std::uint16_t u16() { return loadU16Le(take(2)); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() { return loadU32Le(take(4)); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64() { return loadU64Le(take(8)); }
  double f64() { return loadF64Le(take(8)); }

  double checkedF64() {
    const double value = f64();
    check(value);
    return value;
  }
  Vec2 rawPoint() {
    const double x = f64();
    const double y = f64();
    return {x, y};
  }
  Vec2 point() {
    const Vec2 p = rawPoint();
    check(p.x);
    check(p.y);
    return p;
  }

  // count checked points, each x then y.
  std::vector<Vec2> points(std::uint64_t count) {
    requireItems(count, 2 * sizeof(double));
    std::vector<Vec2> out(static_cast<std::size_t>(count));
    for (Vec2& p : out)
      p = point();
    return out;
  }

  std::string str() {
    const std::uint32_t length = u32();
    if (length > kMaxStringBytes) fail("DWG staging string exceeds limit");
    const std::size_t start = at_;
    const std::byte* data = take(length);
    std::string_view text(reinterpret_cast<const char*>(data), length);
    if (!isValidUtf8(text)) {
      fail("DWG staging contains invalid UTF-8 text at byte offset " + std::to_string(start));
    }
    return std::string(text);
  }

  static void check(double value) {
    if (!std::isfinite(value)) fail("DWG staging contains NaN/Inf");
    if (std::fabs(value) > kMaxMagnitude) fail();
  }

 private:
  const std::byte* take(std::size_t n) {
    if (n > remaining()) fail(kTruncated);
    const std::byte* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }

  std::span<const std::byte> bytes_;
  std::size_t at_;
};

}  // namespace kv::staging_internal
