// The 64-byte root record of the DWG spatial index's roots block, field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec/little_endian.h"
#include "core/geometry/aabb2.h"

namespace kv::spatial_root {

// Places the fields of a root record and reads its box and weight straight from the bytes. Writing
// and comparing records use the same offsets, so moving one changes the stored form.
inline constexpr std::size_t kRootIndexAt = 0;
inline constexpr std::size_t kFlagsAt = 4;
inline constexpr std::size_t kEntityIndexAt = 8;
inline constexpr std::size_t kMinXAt = 16;
inline constexpr std::size_t kMinYAt = 24;
inline constexpr std::size_t kMaxXAt = 32;
inline constexpr std::size_t kMaxYAt = 40;
inline constexpr std::size_t kWeightAt = 48;

inline Aabb2 bounds(const std::byte* record) {
  return {loadF64Le(record + kMinXAt), loadF64Le(record + kMinYAt), loadF64Le(record + kMaxXAt),
          loadF64Le(record + kMaxYAt)};
}

// At least 1 in a record written by encodeRecord, which raises 0 to 1.
inline std::uint64_t weight(const std::byte* record) {
  return loadU64Le(record + kWeightAt);
}

}  // namespace kv::spatial_root
