// CHAMFER of a LINE with a LINE, a LINE with an ARC and an ARC with an ARC.
#pragma once

#include <cstdint>
#include <optional>

#include "core/geometry/vec2.h"

namespace kv {

class GeometryStore;

// Each kernel sets chamferId to 0, then either adds the kept pieces and the chamfer segment,
// erases both picked objects and writes the chamfer's id, or returns false with the store
// unchanged. Distances must be finite and above 1e-9; a ray is refused as either object. When
// a store adder throws, what the call added is erased and the exception goes on.

// The first distance is cut from the first line, the second from the second; each line keeps
// the end farther from the corner, and the picks are not needed.
bool chamferLines(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                  double firstDistance, double secondDistance, std::uint64_t& chamferId);
// The LINE comes first whichever was picked first; the arc distance is an arc length. Both picks
// are required.
bool chamferLineArc(GeometryStore& store, std::uint64_t lineId, std::uint64_t arcId,
                    double lineDistance, double arcDistance, std::optional<Vec2> linePick,
                    std::optional<Vec2> arcPick, std::uint64_t& chamferId);
bool chamferArcs(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                 double firstDistance, double secondDistance, std::optional<Vec2> firstPick,
                 std::optional<Vec2> secondPick, std::uint64_t& chamferId);

}  // namespace kv
