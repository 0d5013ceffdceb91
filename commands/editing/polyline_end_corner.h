// CHAMFER and FILLET of two different objects when at least one is a polyline that takes part
// with an end segment: the corner is solved on scratch copies of the two working segments and
// stitched back onto the rest of both objects.
#pragma once

#include <cstdint>
#include <optional>

#include "commands/editing/fillet_lines_arcs.h"
#include "core/geometry/vec2.h"

namespace kv {

class GeometryStore;

// With trim and join one polyline replaces both objects; with trim alone the two kept parts
// and the arc (a LINE comes back as a two-vertex polyline); without trim only the arc is added.
// Both picks are required. The picked objects are erased last; a refusal changes nothing, and
// when a store adder throws what the call added is erased and the exception goes on.
bool filletWithPolyline(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                        const FilletOptions& options, std::optional<Vec2> firstPick,
                        std::optional<Vec2> secondPick, FilletResult& result);

// Never joins: the two kept parts and the chamfer line, whose id is the result.
bool chamferWithPolyline(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                         double firstDistance, double secondDistance, std::optional<Vec2> firstPick,
                         std::optional<Vec2> secondPick, std::uint64_t& chamferId);

}  // namespace kv
