// The two shape routines of object snapping: the midpoint of a bulged polyline segment and the
// box of a text whose corners are snap points.
#pragma once

#include <array>
#include <string_view>

#include "core/geometry/vec2.h"

namespace kv {

struct TextRecord;

// What the snap box of a text is built from; a native text record or an imported text leaf.
struct TextSnapShape {
  Vec2 insertion;
  std::string_view text;  // UTF-8, lines separated by line feeds
  double height = 0.0;
  double rotation = 0.0;       // radians
  double widthFactor = 1.0;    // not finite or not positive reads as 1
  double explicitWidth = 0.0;  // used when positive
  double lineSpacing = 1.0;    // line pitch in text heights
};

// The middle of the arc from start to end whose bulge (the tangent of a quarter of its angle,
// positive counter-clockwise) is given; the chord's middle for a straight segment, the start for
// a segment without length.
Vec2 bulgeSegmentMidpoint(Vec2 start, double bulge, Vec2 end);

// The corners, from the insertion point: up the height, across the top, along the baseline.
std::array<Vec2, 4> textSnapBox(const TextSnapShape& shape);
std::array<Vec2, 4> textSnapBox(const TextRecord& text);

}  // namespace kv
