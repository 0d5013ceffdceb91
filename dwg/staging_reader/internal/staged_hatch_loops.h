// The boundary loops of a staged HATCH from version 28 on: each loop a list of pieces (runs of
// points, and spline edges as their control net or their fit points), joined into closed point
// loops with the spline edges sampled as the DXF import samples them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv::staging_internal {

class StagingCursor;

// Tangent flags after fit points (of a SPLINE or a hatch's spline edge): bit 1 the start tangent
// follows, bit 2 the end tangent.
inline constexpr std::uint8_t kFitStartTangent = 1;
inline constexpr std::uint8_t kFitEndTangent = 2;

// Evaluations the spline edges of one staging file may cost; a file that asks for more is
// refused, as it costs more than any drawing's hatches do.
inline constexpr std::uint64_t kMaxSplineEdgeWork = 1000000000;

// Reads the loops and joins them into loops. Throws StagingFault on a fault of the file or when
// the spline edges would exceed what *workLeft allows; returns why the hatch draws nothing (a
// spline edge that gives no curve, a loop of fewer than three points), or an empty string.
std::string readHatchLoops(StagingCursor& c, std::uint64_t& workLeft,
                           std::vector<std::vector<Vec2>>& loops);

}  // namespace kv::staging_internal
