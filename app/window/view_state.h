// The window's view: points in layout units, the views BLOCKEDIT returns to, the framed bounds,
// and the limits and fill shares every zoom keeps to.
#pragma once

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv::ui {

// Share of the pane a BLOCKEDIT view fills with the edited block.
inline constexpr double kBlockEditFitFill = 0.78;
// Share of the pane zoom extents fills with the drawing.
inline constexpr double kZoomExtentsFitFill = 0.9;
// The view scale stays within these, whatever zooms it.
inline constexpr double kMinViewScale = 1e-12;
inline constexpr double kMaxViewScale = 10000.0;

struct DipPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// A view the BLOCKEDIT view stack returns to.
struct SavedView {
  Vec2 centre;
  double scale = 1.0;
};

// The box the last zoom to extents framed, drawn over the canvas until the view moves on.
struct DrawingBoundsOverlay {
  Aabb2 box;
  bool on = false;
};

}  // namespace kv::ui
