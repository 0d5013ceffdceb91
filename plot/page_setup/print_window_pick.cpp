/*
 * Turns two canvas points into a print window. beginCornerPick drops the old window and keeps the
 * first corner, cornerPreview orders two points into a box, and completeCornerPick stores that
 * same box, so a click sets exactly what the preview showed there.
 */
#include "plot/page_setup/print_window_pick.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {
namespace {

// A thinner rectangle is a slip of the mouse, not a window.
constexpr double kMinWindowSide = 1e-8;

}  // namespace

bool PrintWindowPick::beginCornerPick(Vec2 p) {
  if (!isFinite(p)) return false;
  firstCorner = p;
  awaitingSecondCorner = true;
  hasWindowSet = false;
  return true;
}

Aabb2 PrintWindowPick::cornerPreview(Vec2 cursor) const {
  if (!awaitingSecondCorner || !isFinite(firstCorner) || !isFinite(cursor)) return Aabb2::empty();
  Aabb2 box;
  box.minX = std::min(firstCorner.x, cursor.x);
  box.maxX = std::max(firstCorner.x, cursor.x);
  box.minY = std::min(firstCorner.y, cursor.y);
  box.maxY = std::max(firstCorner.y, cursor.y);
  // Both sides must exceed the limit: corners (0, 0) and (5, 0) give height 0 and so the empty
  // box, which completeCornerPick refuses.
  if (box.maxX - box.minX <= kMinWindowSide || box.maxY - box.minY <= kMinWindowSide) {
    return Aabb2::empty();
  }
  return box;
}

bool PrintWindowPick::completeCornerPick(Vec2 p) {
  if (!awaitingSecondCorner) return false;
  const Aabb2 box = cornerPreview(p);
  if (!box.isValid()) return false;
  window = box;
  hasWindowSet = true;
  awaitingSecondCorner = false;
  return true;
}

bool PrintWindowPick::hasWindow() const {
  return hasWindowSet && window.maxX >= window.minX && window.maxY >= window.minY;
}

}  // namespace kv::ui
