// TWEENCURVE's intermediate curves and DIVIDE's points at equal steps along a curve.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {

class Document;

// The most entities one TWEENCURVE or DIVIDE may add; a larger count is refused before anything
// is added, since an unbounded one runs until memory is gone.
inline constexpr std::int64_t kMaxCurveEditEntities = 50000;

// count open curves between the two entities' chains, nearest the first first, each through
// as many samples as the longer chain has points (8 to 256), in the first entity's style.
// Empty for a count below 1 or above the limit, or a chain of fewer than two points. When a
// store adder throws, the curves this call added are erased and the exception goes on.
std::vector<std::uint64_t> makeTweenCurves(Document& document, std::uint64_t firstId,
                                           std::uint64_t secondId, int count);

// count - 1 points at equal fractions of the chain's length, none at either end, in the
// entity's style. Empty for a count below 2 or above the limit plus one, or a chain of fewer than
// two points; a throwing adder is handled as for the tween curves.
std::vector<std::uint64_t> divideCurve(Document& document, std::uint64_t id, int count);

}  // namespace kv
