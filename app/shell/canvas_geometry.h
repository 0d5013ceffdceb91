// Small geometric questions of the window: point in rectangle and the pick aperture.
#pragma once

namespace kv::ui {

// Inclusive on all four edges.
bool rectContains(float left, float top, float right, float bottom, float x, float y);

struct ApertureSize {
  float size = 0.0f;   // pixels; divided by the view scale it is the pick tolerance
  float outer = 0.0f;  // 1.5 x size
};

// 1.6 % of the canvas's shorter side, kept within 12..24 pixels.
ApertureSize pickApertureSize(float canvasWidth, float canvasHeight);

}  // namespace kv::ui
