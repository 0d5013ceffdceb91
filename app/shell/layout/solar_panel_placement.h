// Where the floating Solar panel sits in the window and how far it is scaled down when space is
// short; the window's pointer handling and the painter compute the same placement.
#pragma once

namespace kv::ui {

// The panel's natural size in layout units.
inline constexpr float kSolarPanelWidth = 438.0f;
inline constexpr float kSolarPanelHeight = 566.0f;

struct SolarPanelPlacement {
  float x = 0.0f;  // top-left corner, layout units
  float y = 0.0f;
  float scale = 1.0f;  // at most 1
  float width = 0.0f;  // scaled size
  float height = 0.0f;
  bool visible = false;  // false when there is no room for the panel

  // A window position in the panel's unscaled coordinates.
  float toPanelX(float windowX) const { return (windowX - x) / scale + x; }
  float toPanelY(float windowY) const { return (windowY - y) / scale + y; }
};

// Right of the canvas, beside the side column, below that column's header.
SolarPanelPlacement fitSolarPanel(float canvasLeft, float canvasRight, float sideLeft,
                                  float sideTop, float sideBottom);

}  // namespace kv::ui
