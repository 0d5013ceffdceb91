// Snapping a point to polar angle increments about a base point, and to the nearest node of a
// rectangular or polar grid.
#pragma once

#include <cstdint>
#include <optional>

#include "commands/selection/grid_snap_result.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// The axes of a rotated grid: its x axis (xx, xy) = (cos, sin) and its y axis (yx, yy) =
// (-sin, cos) of the grid angle.
struct GridRotation {
  double xx = 1.0;
  double xy = 0.0;
  double yx = 0.0;
  double yy = 1.0;

  static GridRotation ofAngle(double radians);
};

// The point at the same distance from base, its direction from base turned to the nearest
// multiple of the increment (degrees) counted from the reference angle (radians). The point
// comes back unchanged when it lies on base, or the distance or increment is unusable.
Vec2 snapToPolarIncrement(Vec2 base, Vec2 point, double referenceRadians, double incrementDegrees);

// The nearest node of the rectangular grid through origin with the given axes and spacing; on a
// tie the node the cursor rounds to (half to even) wins. Empty for non-finite input or a
// spacing that is not positive.
std::optional<GridSnapResult> snapToRectGrid(Vec2 cursor, Vec2 origin, const GridRotation& rotation,
                                             double spacing);

// The nearest node of the polar grid about centre: rings every ringSpacing, rays every
// stepDegrees (0 < step <= 180) from the zero direction (radians). The centre itself is ring 0.
std::optional<GridSnapResult> snapToPolarGrid(Vec2 cursor, Vec2 centre, double zeroRadians,
                                              double ringSpacing, double stepDegrees);

// index x step, when the step is finite and positive and the product finite.
std::optional<double> checkedGridMultiple(std::int64_t index, double step);

// The drawing's own grid as the document stores it (no on-screen adaptation), for ruler
// guides: empty unless snap master and grid snap are on. With polar on the polar grid is
// centred on the base point when there is one, else on the grid origin.
std::optional<GridSnapResult> snapToDrawingGrid(const Document& document, Vec2 cursor,
                                                std::optional<Vec2> base);

}  // namespace kv
