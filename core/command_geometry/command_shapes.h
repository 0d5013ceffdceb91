// Outlines the drawing commands construct: a rectangle in the grid frame, a circle polygon
// and an arc through three points.
#pragma once

#include <optional>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

struct GridFrame;

// Corner, corner + width along the frame's x axis, then up by height along its y axis; only
// the frame's angle is used. Empty for non-finite input or a side not above the tolerance.
std::optional<std::vector<Vec2>> rotatedRectangle(Vec2 corner, double width, double height,
                                                  const GridFrame& frame, double tolerance);

// 128 points counter-clockwise from the +x direction, the first not repeated. Empty for
// non-finite input or a radius not above 1e-12.
std::optional<std::vector<Vec2>> circleToPolygon(Vec2 center, double radius);

// The arc from start through middle to end in pieces of at most 5 degrees (4 to 128 of them),
// starting and ending exactly at start and end. Empty for collinear or coincident points.
std::optional<std::vector<Vec2>> arcThroughThreePoints(Vec2 start, Vec2 middle, Vec2 end);

}  // namespace kv
