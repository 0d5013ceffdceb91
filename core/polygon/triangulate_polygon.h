// Ear-clipping triangulation of a simple polygon given in either orientation.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

using Triangle = std::array<Vec2, 3>;

// Appends counter-clockwise triangles. False for fewer than 3 vertices or when no ear can be
// found (a degenerate or self-intersecting outline); triangles already emitted then stay.
bool triangulatePolygon(std::span<const Vec2> polygon, std::vector<Triangle>& triangles);

}  // namespace kv
