// Reaching the record of a live id through the id map, with the index checked against its arena.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "core/geometry/affine_function.h"
#include "core/geometry/quantize.h"
#include "core/store/geometry_store.h"

namespace kv::internal {

// Calls visit(record) with the record the reference points at and returns true; returns false
// without a call for kinds without an arena and indexes outside their arena.
template <typename Store, typename Visitor>
bool visitRecordAt(Store& store, EntityRef ref, Visitor&& visit) {
  const auto reach = [&](auto& arena) {
    if (ref.index >= arena.size()) return false;
    visit(arena[ref.index]);
    return true;
  };
  switch (ref.kind) {
    case EntityKind::kLine:
      return reach(store.lines);
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      return reach(store.paths);
    case EntityKind::kSurface:
      return reach(store.surfaces);
    case EntityKind::kPoint:
      return reach(store.pointRecords);
    case EntityKind::kDimension:
      return reach(store.dimensions);
    case EntityKind::kText:
      return reach(store.texts);
    default:
      return false;
  }
}

// Calls visit(record) with the record of a live id and returns true; returns false without a
// call for unknown ids, kinds without an arena and indexes outside their arena.
template <typename Store, typename Visitor>
bool visitRecord(Store& store, std::uint64_t id, Visitor&& visit) {
  // A look-up reads the slot in place; find() would copy the entry into an iterator.
  const EntityRef* ref = store.entityIndex.lookUp(id);
  if (ref == nullptr) return false;
  return visitRecordAt(store, *ref, std::forward<Visitor>(visit));
}

// A ray direction that maps to this squared length or less has no direction left.
inline constexpr double kMinRayDirectionSquared = 1e-30;
// A rotated dimension keeps its angle when its direction collapses below this.
inline constexpr double kMinDimensionDirectionSquared = 1e-24;

inline Vec2 applyMatrixLinear(const Matrix3& m, Vec2 v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y, m.m[1][0] * v.x + m.m[1][1] * v.y};
}

using kv::quantizePoint;

// True when [offset, offset + count) lies inside an arena of the given size.
inline bool rangeInside(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

}  // namespace kv::internal
