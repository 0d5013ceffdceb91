// A bounded little-endian reader over mapped checkpoint and journal bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "core/codec/little_endian.h"

namespace kalvdb {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::byte> data) : data_(data) {}

  std::uint64_t readU64() { return kv::loadU64Le(take(8).data()); }

  // The next n bytes; a read past the end is corruption, never a partial result.
  std::span<const std::byte> take(std::size_t n) {
    if (n > data_.size() - position_) throw std::runtime_error("truncated checkpoint");
    auto out = data_.subspan(position_, n);
    position_ += n;
    return out;
  }

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return data_.size() - position_; }

 private:
  std::span<const std::byte> data_;
  std::size_t position_ = 0;
};

}  // namespace kalvdb
