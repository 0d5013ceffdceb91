// Readers that turn a typed token into the numbers, ids and points commands work with. They
// hold no state and never throw; a refused token comes back empty and the command words the
// message.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geometry/vec2.h"

namespace kv {

// parseDouble (core/text/parse_double.h), for callers that name the finiteness they rely on.
std::optional<double> parseFiniteDouble(std::string_view text);

// A decimal entity id: no sign, nothing trailing, not 0, at most the largest u64.
std::optional<std::uint64_t> parseEntityId(std::string_view text);

// "x,y", "#x,y" (absolute), "@x,y" (from base), "d<angle" and "@d<angle" (degrees). A relative
// point needs a finite base. Coordinates are rounded to the 1e-6 step; one that does not fit
// the step's 64-bit count is refused.
std::optional<Vec2> parsePointText(std::string_view text, std::optional<Vec2> base);

// A yes or no answer, any case: Y, YES, ON, 1 and TRUE are true; N, NO, OFF, 0 and FALSE false.
std::optional<bool> parseBoolWord(std::string_view text);

// parsePointText, and a third coordinate that must be 0: with two or more commas the part after
// the last one must be a number equal to zero, and the point is read from the text before it.
std::optional<Vec2> parseStretchPoint(std::string_view text, std::optional<Vec2> base);

// Whether both coordinates are finite and their count of 1e-6 steps fits in 64 bits.
bool fitsCoordinateStep(Vec2 point);

}  // namespace kv
