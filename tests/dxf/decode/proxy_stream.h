// Proxy graphics streams written in code, record by record, little-endian as files hold them.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::test {

// Record types, as the stream numbers them.
namespace proxy_record {
inline constexpr std::uint32_t kExtents = 1;
inline constexpr std::uint32_t kCircle = 2;
inline constexpr std::uint32_t kCircle3p = 3;
inline constexpr std::uint32_t kArc = 4;
inline constexpr std::uint32_t kArc3p = 5;
inline constexpr std::uint32_t kPolyline = 6;
inline constexpr std::uint32_t kPolygon = 7;
inline constexpr std::uint32_t kMesh = 8;
inline constexpr std::uint32_t kShell = 9;
inline constexpr std::uint32_t kText = 10;
inline constexpr std::uint32_t kText2 = 11;
inline constexpr std::uint32_t kXline = 12;
inline constexpr std::uint32_t kRay = 13;
inline constexpr std::uint32_t kColor = 14;
inline constexpr std::uint32_t kLayer = 16;
inline constexpr std::uint32_t kLinetype = 18;
inline constexpr std::uint32_t kFill = 20;
inline constexpr std::uint32_t kTrueColor = 22;
inline constexpr std::uint32_t kLineweight = 23;
inline constexpr std::uint32_t kLinetypeScale = 24;
inline constexpr std::uint32_t kPushClip = 27;
inline constexpr std::uint32_t kPopClip = 28;
inline constexpr std::uint32_t kPushMatrix = 29;
inline constexpr std::uint32_t kPushMatrix2 = 30;
inline constexpr std::uint32_t kPopMatrix = 31;
inline constexpr std::uint32_t kPolylineWithNormals = 32;
inline constexpr std::uint32_t kLwpolyline = 33;
inline constexpr std::uint32_t kUnicodeText = 36;
inline constexpr std::uint32_t kUnicodeText2 = 38;
}  // namespace proxy_record

// The data of one record.
class ProxyData {
 public:
  ProxyData& u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    return *this;
  }
  ProxyData& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
  ProxyData& number(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
      bytes_ += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return *this;
  }
  ProxyData& point(double x, double y, double z = 0.0) { return number(x).number(y).number(z); }
  // Bytes, a zero byte, and zeros on to a multiple of four.
  ProxyData& text(std::string_view bytes) {
    bytes_ += bytes;
    bytes_ += '\0';
    pad();
    return *this;
  }
  // UTF-16 code units, a zero unit, and zeros on to a multiple of four.
  ProxyData& utf16(std::u16string_view units) {
    for (const char16_t unit : units) {
      bytes_ += static_cast<char>(unit & 0xFF);
      bytes_ += static_cast<char>(unit >> 8);
    }
    bytes_ += std::string(2, '\0');
    pad();
    return *this;
  }
  // Bytes as they are, for data that breaks the format.
  ProxyData& raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void pad() {
    while (bytes_.size() % 4 != 0)
      bytes_ += '\0';
  }
  std::string bytes_;
};

// A stream: its header, then every record as size (header included), type and data.
class ProxyStream {
 public:
  ProxyStream& record(std::uint32_t type, const ProxyData& data = {}) {
    ProxyData head;
    head.u32(static_cast<std::uint32_t>(8 + data.bytes().size())).u32(type);
    records_ += head.bytes() + data.bytes();
    ++count_;
    return *this;
  }
  // Raw bytes after the records written so far, for streams that break the format.
  ProxyStream& raw(std::string_view bytes) {
    records_ += bytes;
    return *this;
  }
  std::string bytes() const {
    ProxyData head;
    head.u32(static_cast<std::uint32_t>(8 + records_.size())).u32(count_);
    return head.bytes() + records_;
  }

 private:
  std::string records_;
  std::uint32_t count_ = 0;
};

}  // namespace kv::test
