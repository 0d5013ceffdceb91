// Order keys: unsigned 64-bit keys whose unsigned order is the column type's order.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "kalvdb/schema.h"

namespace kalvdb::detail {

inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

inline std::uint64_t orderKeyI64(std::int64_t value) {
  return static_cast<std::uint64_t>(value) ^ kSignBit;
}

// NaN has no key; both zeros share the key of +0.0.
inline std::optional<std::uint64_t> orderKeyDouble(double value) {
  if (std::isnan(value)) return std::nullopt;
  if (value == 0.0) return kSignBit;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return (bits & kSignBit) ? ~bits : bits ^ kSignBit;
}

inline std::optional<std::uint64_t> orderKey(const Value& value) {
  switch (value.index()) {
    case 0:
      return orderKeyI64(std::get<0>(value));
    case 1:
      return std::get<1>(value);
    default:
      return orderKeyDouble(std::get<2>(value));
  }
}

}  // namespace kalvdb::detail
