#include "app/shell/canvas_geometry.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {

bool rectContains(float left, float top, float right, float bottom, float x, float y) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

ApertureSize pickApertureSize(float canvasWidth, float canvasHeight) {
  const float shorter = std::max(std::min(std::fabs(canvasWidth), std::fabs(canvasHeight)), 1.0f);
  ApertureSize aperture;
  aperture.size = std::clamp(0.016f * shorter, 12.0f, 24.0f);
  aperture.outer = 1.5f * aperture.size;
  return aperture;
}

}  // namespace kv::ui
