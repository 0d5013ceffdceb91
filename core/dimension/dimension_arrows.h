// The arrowheads a dimension's style names by block, and the strokes and fills each is drawn as.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/geometry/vec2.h"

namespace kv {

struct DimensionGeometry;

// The block name an import gives the closed filled arrowhead, which a style names by no block at
// all; a dimension whose arrow block name is empty keeps the program's own open arrowhead.
inline constexpr std::string_view kClosedFilledArrowBlock = "_ClosedFilled";

enum class DimensionArrow : std::uint8_t {
  // The program's own open arrowhead, which a dimension without an arrow block name has.
  kOwnOpen,
  kOpen,
  kClosedFilled,
  kClosedBlank,
  kClosed,
  kOpen30,
  kOpen90,
  kOblique,
  kArchTick,
  kDot,
  kDotSmall,
  kDotBlank,
  kSmall,
  kBoxBlank,
  kBoxFilled,
  kNone,
  // A block of the drawing's own, or one of the shipped ones the program does not draw.
  kOther,
};

// The arrowhead the block name stands for, its ASCII letters in any case: the blocks CAD programs
// ship ("_Open", "_ArchTick", "_DotSmall"...), the closed filled one, and kOwnOpen for an empty
// name.
DimensionArrow dimensionArrowOf(std::string_view blockName);

// Appends the arrowhead with its tip at tip, pointing back along the unit vector u into the
// dimension, size long: its strokes to the segments (with withKinds, each of arrow kind) and its
// filled figures to the fills. The shipped arrowheads keep their blocks' proportions (a closed or
// open one a third as wide as long); kOther is drawn as kOwnOpen.
void appendDimensionArrow(DimensionGeometry& geometry, DimensionArrow arrow, Vec2 tip, Vec2 u,
                          double size, bool withKinds);

}  // namespace kv
