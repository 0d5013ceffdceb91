#include "app/shell/layout/solar_panel_placement.h"

#include <algorithm>

namespace kv::ui {
namespace {

// Below these the panel would be too small to read.
inline constexpr float kMinAvailableHeight = 260.0f;
inline constexpr float kMinAvailableWidth = 240.0f;

}  // namespace

SolarPanelPlacement fitSolarPanel(float canvasLeft, float canvasRight, float sideLeft,
                                  float sideTop, float sideBottom) {
  SolarPanelPlacement placement;
  const float top = sideTop + 45.0f;
  const float availableHeight = sideBottom - top - 8.0f;
  const float availableWidth = canvasRight - canvasLeft - 16.0f;
  placement.y = top;
  if (!(availableHeight >= kMinAvailableHeight) || !(availableWidth >= kMinAvailableWidth)) {
    placement.x = canvasLeft;
    return placement;
  }
  placement.scale =
      std::min({1.0f, availableHeight / kSolarPanelHeight, availableWidth / kSolarPanelWidth});
  placement.width = kSolarPanelWidth * placement.scale;
  placement.height = kSolarPanelHeight * placement.scale;
  placement.visible = true;
  // Right edge 8 units left of the side column, kept in the canvas; the left bound wins.
  const float low = canvasLeft + 8.0f;
  const float high = canvasRight - placement.width - 8.0f;
  placement.x = std::max(std::min(sideLeft - placement.width - 8.0f, high), low);
  return placement;
}

}  // namespace kv::ui
