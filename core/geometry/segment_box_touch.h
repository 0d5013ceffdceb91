// Whether a segment meets a closed axis-aligned box, and which part of it lies inside.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// Slab test over the closed box: grazing a border or a corner touches. False for an invalid box.
inline bool segmentTouchesBox(Vec2 a, Vec2 b, const Aabb2& box) {
  // Axis deltas below this are parallel to the other axis; dividing by them is meaningless.
  constexpr double kParallel = 1e-20;
  if (!box.isValid()) return false;
  double low = 0.0;
  double high = 1.0;
  const double dx = b.x - a.x;
  if (std::fabs(dx) < kParallel) {
    if (a.x < box.minX || a.x > box.maxX) return false;
  } else {
    double t0 = (box.minX - a.x) / dx;
    double t1 = (box.maxX - a.x) / dx;
    if (t0 > t1) std::swap(t0, t1);
    low = std::max(t0, 0.0);
    high = std::min(t1, 1.0);
    if (low > high) return false;
  }
  const double dy = b.y - a.y;
  if (std::fabs(dy) < kParallel) return box.minY <= a.y && a.y <= box.maxY;
  double t0 = (box.minY - a.y) / dy;
  double t1 = (box.maxY - a.y) / dy;
  if (t0 > t1) std::swap(t0, t1);
  return std::min(t1, high) >= std::max(t0, low);
}

// Liang-Barsky clip of the segment a + t (b - a), t in [0, 1], to the closed box: true with the
// parameters where it enters and leaves. An axis delta below 1e-20 keeps the segment only when
// it lies within that slab. False, outputs untouched, for an invalid box or a miss.
inline bool clipSegmentParameter(Vec2 a, Vec2 b, const Aabb2& box, double& tEnter, double& tLeave) {
  constexpr double kParallel = 1e-20;
  if (!box.isValid()) return false;
  const double origin[2] = {a.x, a.y};
  const double delta[2] = {b.x - a.x, b.y - a.y};
  const double low[2] = {box.minX, box.minY};
  const double high[2] = {box.maxX, box.maxY};
  double enter = 0.0;
  double leave = 1.0;
  for (int axis = 0; axis < 2; ++axis) {
    if (std::fabs(delta[axis]) < kParallel) {
      if (origin[axis] < low[axis] || origin[axis] > high[axis]) return false;
      continue;
    }
    double t0 = (low[axis] - origin[axis]) / delta[axis];
    double t1 = (high[axis] - origin[axis]) / delta[axis];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (!(enter <= leave)) return false;
  }
  tEnter = enter;
  tLeave = leave;
  return true;
}

}  // namespace kv
