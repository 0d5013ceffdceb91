// Builds CAD source payloads byte by byte for tests, including deliberately malformed ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cad_source/cad_entity_source.h"
#include "core/codec/little_endian.h"

namespace kv::test {

// Appends bytes, little-endian numbers, text and zero runs to one growing buffer, then wraps the
// result as a CAD entity source. Each append returns the same builder, so a chain of calls reads
// in the order of the bytes. Nothing checks that the bytes form a complete payload, which lets a
// test stop or go wrong at a chosen byte. The free functions build ray and dimension payloads on
// top of it and compare the exact text of an expected exception.
class PayloadBuilder {
 public:
  PayloadBuilder& u8(std::uint8_t v) {
    bytes_.push_back(std::byte{v});
    return *this;
  }
  PayloadBuilder& u32(std::uint32_t v) {
    const std::size_t at = grow(4);
    storeU32Le(bytes_.data() + at, v);
    return *this;
  }
  PayloadBuilder& f64(double v) {
    const std::size_t at = grow(8);
    storeF64Le(bytes_.data() + at, v);
    return *this;
  }
  PayloadBuilder& point(double x, double y, double z) { return f64(x).f64(y).f64(z); }
  PayloadBuilder& text(const std::string& s) {
    for (char c : s)
      bytes_.push_back(static_cast<std::byte>(c));
    return *this;
  }
  PayloadBuilder& zeros(std::size_t n) {
    bytes_.resize(bytes_.size() + n);
    return *this;
  }
  // One spatial field: name length, name, arity, value count, values.
  PayloadBuilder& field(const std::string& name, std::uint8_t arity,
                        const std::vector<double>& values) {
    u32(static_cast<std::uint32_t>(name.size())).text(name).u8(arity);
    u32(static_cast<std::uint32_t>(values.size()));
    for (double v : values)
      f64(v);
    return *this;
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::byte>& bytes() const { return bytes_; }

  std::shared_ptr<CadEntitySource> source(CadSourceKind kind) const {
    auto result = makeCadEntitySource();
    result->kind = kind;
    // The builder keeps its bytes, so a test can append more and make another source from it.
    result->payload = std::make_shared<const CadPayload>(bytes_);
    return result;
  }

 private:
  // Returns an offset, not a pointer, because resize may move the buffer; callers ask for data()
  // only afterwards.
  std::size_t grow(std::size_t n) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + n);
    return at;
  }
  std::vector<std::byte> bytes_;
};

// A ray payload: 4 header bytes, base point, direction.
inline PayloadBuilder rayPayload(double bx, double by, double dx, double dy) {
  PayloadBuilder b;
  b.zeros(4).point(bx, by, 0.0).point(dx, dy, 0.0);
  return b;
}

// A dimension payload: version 1, type, the six group points 10, 13, 14, 15, 16, 11 as
// (10 + i, 20 + i, 30 + i) for i = 0..5, and 44 carried bytes.
inline PayloadBuilder dimensionPayload(std::uint8_t type) {
  PayloadBuilder b;
  // The type lands at offset 4 and point i at 5 + 24 * i, so the whole payload is 5 + 144 + 44 =
  // 193 bytes.
  b.u8(1).u8(0).u8(0).u8(0).u8(type);
  for (int i = 0; i < 6; ++i)
    b.point(10.0 + i, 20.0 + i, 30.0 + i);
  b.zeros(44);
  return b;
}

template <typename Error>
void expectErrorMessage(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    // Reached only when the call returns normally; an exception of another type passes through to
    // the caller.
    ADD_FAILURE() << "expected an error: " << message;
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), message);
  }
}

}  // namespace kv::test
