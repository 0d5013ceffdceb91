// The region a probe's review snapshot of a whole drawing shows: the drawing's visible bounds,
// widened by one drawing unit either way along an axis on which they have no extent (a drawing of
// one point, or of one horizontal line), since a snapshot refuses a region without area.
#pragma once

#include "core/geometry/aabb2.h"

namespace kv::test {

inline Aabb2 snapshotRegionOf(Aabb2 bounds) {
  constexpr double kFlatExtent = 1e-12;
  if (bounds.maxX - bounds.minX <= kFlatExtent) {
    bounds.minX -= 1.0;
    bounds.maxX += 1.0;
  }
  if (bounds.maxY - bounds.minY <= kFlatExtent) {
    bounds.minY -= 1.0;
    bounds.maxY += 1.0;
  }
  return bounds;
}

}  // namespace kv::test
