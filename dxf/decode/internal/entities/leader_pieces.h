// What leaders are drawn from: their line through the vertices and a closed filled arrowhead.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/vec2.h"
#include "dxf/decoded_dxf_entity.h"

namespace kv::dxf_internal {

// The line through the vertices (two or more): straight segments, or the smooth curve through
// them that starts and ends along its first and last segments.
DxfPathGeometry leaderPath(std::vector<Vec2> vertices, bool smooth, bool samplesExactCurve);

// The closed filled arrowhead at the tip of the segment from `from`, pointing along it: length
// long and a third of that wide. None when the length is not positive or the segment is shorter
// than the arrowhead, which would then stick out behind the line's start.
std::optional<DxfAreaGeometry> closedFilledArrowhead(Vec2 tip, Vec2 from, double length);

}  // namespace kv::dxf_internal
