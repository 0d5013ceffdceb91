// Where a TEXT stands when a drawing justifies it by another of its points.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geometry/vec2.h"

namespace kv {

// A TEXT, ATTRIB or ATTDEF as a drawing justifies it.
struct TextJustification {
  std::int32_t horizontal = 0;  // 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit
  std::int32_t vertical = 0;    // 0 baseline, 1 bottom, 2 middle, 3 top
  Vec2 firstPoint;
  Vec2 alignmentPoint;  // the point the justification names
  double height = 0.0;
  double rotation = 0.0;  // radians, of the baseline
  double widthFactor = 1.0;
  std::string_view text;  // one line, as stored: measured as drawn
};

// How the program keeps a text: by the start of its baseline.
struct TextBaseline {
  Vec2 start;
  double height = 0.0;
  double rotation = 0.0;
  double widthFactor = 1.0;
};

// The placement the justification names, or nothing where the first point already is the start
// of the baseline at the text's height and rotation: a text left on its baseline, unknown values,
// a height that is not positive and finite, or a result that is not finite.
// - Centred, right-aligned and middle texts move back from the alignment point by the estimated
//   width of the text, so they stay centred or right-aligned on it in the program's own font, and
//   down by the height of the line they are aligned by.
// - Aligned and fitted texts run from the first point towards the alignment point and span the
//   two by their estimated width: an aligned text by its height, a fitted text, which keeps its
//   height, by its width factor.
// Every other text keeps its width factor (one where it is not positive and finite).
std::optional<TextBaseline> justifiedTextPlacement(const TextJustification& justification);

}  // namespace kv
