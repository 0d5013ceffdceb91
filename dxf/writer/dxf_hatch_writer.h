// A filled or patterned surface as one DXF HATCH: its loops as polyline boundary paths, a solid
// fill or its pattern's name, angle, scale and definition lines.
#pragma once

#include <ostream>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

struct DxfEntityHeadCache;
struct EntityStyle;
struct SurfaceMaterial;

// The name a pattern without one is written under: a user-defined pattern.
inline constexpr char kDxfUserPatternName[] = "_USER";

// Every loop is one boundary path, holes included; the fill rule alternates between nested
// loops. A solid fill whose colour differs from the style's carries its own colour.
void writeDxfHatch(std::ostream& out, const std::vector<std::vector<Vec2>>& loops,
                   const SurfaceMaterial& material, const EntityStyle& style,
                   DxfEntityHeadCache& cache);

}  // namespace kv
