/*
 * Bounds test by plain comparisons: a reversed rectangle or NaN coordinate contains nothing.
 */
#include "app/shell/canvas_geometry.h"

namespace kv::ui {

bool rectContains(float left, float top, float right, float bottom, float x, float y) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

}  // namespace kv::ui
