// The rectangular and polar grid of one frame as line segments in world coordinates.
#pragma once

#include <array>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv::render {

struct GridLine {
  Vec2 start;
  Vec2 end;
  bool major = false;  // Stroked with the caller's major brush.
};

struct GridLineSet {
  double baseSpacing = 0.0;  // The drawing's grid spacing, raised to at least 1e-9.
  double spacing = 0.0;      // The nice multiple of baseSpacing used for this frame.
  bool polar = false;
  // Angle between spokes; 0 for a rectangular grid and a polar grid that stopped early.
  double polarStepDegrees = 0.0;
  std::vector<GridLine> lines;  // At most 512 (rectangular) or 4096 (polar).
};

// Rectangular grid over the quadrilateral `corners` (the visible canvas, possibly rotated),
// aligned with `origin` and `angleRadians`; the step grows until the lines fit the budget.
GridLineSet buildGridLines(const std::array<Vec2, 4>& corners, Vec2 origin, double angleRadians,
                           double baseSpacing, double pixelsPerUnit, double minGapPixels);

// Rings and spokes around `centre` over the quadrilateral `corners`.
GridLineSet buildPolarGridLines(const std::array<Vec2, 4>& corners, Vec2 centre,
                                double angleRadians, double baseSpacing, double pixelsPerUnit,
                                double polarIncrementDegrees, double minGapPixels);

}  // namespace kv::render
