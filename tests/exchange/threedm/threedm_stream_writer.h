// Builds bridge model streams by hand for the reader tests and the fuzz seeds.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::test {

class ModelStreamWriter {
 public:
  ModelStreamWriter& raw(std::string_view bytes) {
    out_.append(bytes);
    return *this;
  }
  ModelStreamWriter& u8(std::uint8_t v) {
    out_.push_back(static_cast<char>(v));
    return *this;
  }
  ModelStreamWriter& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      u8(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  ModelStreamWriter& f64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
      u8(static_cast<std::uint8_t>(bits >> (8 * i)));
    return *this;
  }
  ModelStreamWriter& point(double x, double y, double z) { return f64(x).f64(y).f64(z); }
  ModelStreamWriter& text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    return raw(s);
  }
  // Magic, version, application name and unit system.
  ModelStreamWriter& header() { return raw("KV3DMMOD").u32(2).text("app").u32(2); }
  // An object's id and attributes, up to its geometry kind.
  ModelStreamWriter& objectHead(std::string_view id) {
    return text(id).u32(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  }
  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
};

}  // namespace kv::test
