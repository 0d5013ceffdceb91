// The print window the user picks on the canvas with two corners.
#pragma once

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv::ui {

// A window keeps its rectangle when the page setup changes; the placement is computed anew.
struct PrintWindowPick {
  Aabb2 window;
  bool hasWindowSet = false;
  bool awaitingSecondCorner = false;
  Vec2 firstCorner;

  // Starts a pick at p and clears the window; false, nothing changed, for a non-finite p.
  bool beginCornerPick(Vec2 p);
  // The box from the first corner to the cursor, or the empty box when no second corner is
  // awaited, a point is not finite or a side is 1e-8 or shorter.
  Aabb2 cornerPreview(Vec2 cursor) const;
  // Sets the window to the preview box; false, still waiting, when that box is empty.
  bool completeCornerPick(Vec2 p);
  // The window is set and ordered on both axes.
  bool hasWindow() const;
};

}  // namespace kv::ui
