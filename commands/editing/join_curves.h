// JOIN: endpoint-connected open lines, polylines and curves merged into one polyline.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kv {

class Document;

// The pieces must form one unbranched chain, in any order and direction: each step attaches
// the first unused piece (in selection order) that meets a chain end within the tolerance, at
// the chain's end before its start. Refused (empty, nothing changed): fewer than two ids, a
// repeated id, a ray, a closed path, a kind other than line, polyline or curve, a tolerance that
// is negative or not finite, a piece meeting no chain end, a chain end meeting two unused
// pieces, or pieces left once the chain's ends meet. A chain of three or more vertices whose
// ends meet is added closed. The new polyline takes the first entity's style; the inputs are
// erased after it was added.
std::optional<std::uint64_t> joinCurves(Document& document, std::span<const std::uint64_t> ids,
                                        double tolerance);

}  // namespace kv
