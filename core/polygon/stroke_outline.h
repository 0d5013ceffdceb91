// The filled outline of a polyline with widths: one quadrilateral per sampled piece plus joins.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

struct PolylineVertex;

struct StrokeOutline {
  // Four points in outline order; a join triangle repeats its first point as the fourth.
  std::vector<std::array<Vec2, 4>> quads;
  // Stretches of zero width, drawn as plain segments.
  std::vector<std::array<Vec2, 2>> lines;
};

// Arcs are sampled every 1.25 degrees (at most 2,048 steps per arc), widths interpolated
// linearly along each segment, and corners of constant width mitred. Empty for fewer than two
// vertices or fewer than two distinct samples.
StrokeOutline buildPolylineStrokeOutline(std::span<const PolylineVertex> vertices, bool closed);

// True when some vertex has a positive start or end width; renderers stroke only then.
bool polylineHasWidth(std::span<const PolylineVertex> vertices);

}  // namespace kv
