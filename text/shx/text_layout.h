// A TEXT or MTEXT string in an SHX font laid out as strokes with the style's width factor and
// oblique angle: first baseline y = 0, one cap height = 10 units, lines going towards -y.
#pragma once

#include <string_view>
#include <vector>

#include "text/shx/shx_font.h"

namespace kv::shx {

// Oblique angles at or beyond this (89.82 degrees) shear text into nothing readable.
inline constexpr double kMaxObliqueAngle = 1.5676547341413067;
inline constexpr double kMaxWidthFactor = 1000000.0;

struct TextStrokeParams {
  double widthFactor = 1.0;
  double obliqueAngle = 0.0;  // radians
  double lineSpacing = 0.0;   // between baselines in layout units; 0: the default
};

// False leaves out untouched when the parameters are refused, and empty otherwise.
bool layoutTextStrokes(std::string_view text, std::string_view fontReference, bool mtext,
                       std::vector<StrokeSegment>& out, double wrapWidth,
                       const TextStrokeParams& params);

}  // namespace kv::shx
