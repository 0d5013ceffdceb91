// A pattern hatch on the selection: on the one selected surface, or on a planar surface made
// from the selected closed curves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

class Document;

// The surface that now carries the named pattern at the scale and angle (degrees); empty, with
// nothing changed, when the pattern is unknown, a target is not editable, the curves make no
// surface, or the store refuses the hatch. A surface made here is erased again on failure.
std::optional<std::uint64_t> applyHatchToSelection(Document& document,
                                                   const std::vector<std::uint64_t>& ids,
                                                   std::string_view patternName, double scale,
                                                   double angleDegrees);
// ANSI31 at scale 1 and angle 0.
std::optional<std::uint64_t> applyDefaultHatch(Document& document,
                                               const std::vector<std::uint64_t>& ids);

}  // namespace kv
