/*
 * Works out snap points for two shapes: the middle of a polyline segment, from its end points and
 * bulge, and the four corners of a text's rotated box. Both are plain calculations on their
 * arguments; the text record overload only repacks fields for the shape overload.
 */
#include "commands/selection/snap/snap_shapes.h"

#include <cmath>

#include "core/store/entity_records.h"
#include "core/text/text_block_lines.h"

namespace kv {

Vec2 bulgeSegmentMidpoint(Vec2 start, double bulge, Vec2 end) {
  if (nearlyEqual(start, end)) return start;
  const Vec2 mid{(start.x + end.x) / 2.0, (start.y + end.y) / 2.0};
  // Written as a negated comparison so that a NaN bulge also takes the chord's middle. It also
  // keeps the division by the bulge below away from zero.
  if (!(std::fabs(bulge) >= 1e-12)) return mid;
  // The centre lies on the chord's perpendicular bisector at f chord lengths from the middle.
  const double f = (1.0 - bulge * bulge) / (4.0 * bulge);
  const Vec2 centre{mid.x - f * (end.y - start.y), mid.y + f * (end.x - start.x)};
  const double radius = distance(start, centre);
  // The bulge is the tangent of a quarter of the sweep, so twice its arctangent turns from the
  // start to mid-arc. From (0,0) to (2,0) with bulge 1, the centre is (1,0), phi is pi + pi/2 and
  // the result is (1,-1).
  const double phi = std::atan2(start.y - centre.y, start.x - centre.x) + 2.0 * std::atan(bulge);
  return centre + Vec2{std::cos(phi), std::sin(phi)} * radius;
}

std::array<Vec2, 4> textSnapBox(const TextSnapShape& shape) {
  const double widthFactor =
      std::isfinite(shape.widthFactor) && shape.widthFactor > 0.0 ? shape.widthFactor : 1.0;
  const TextBlockLines block = measureTextBlockLines(shape.text);
  const double width = shape.explicitWidth > 0.0
                           ? shape.explicitWidth
                           : shape.height * kTextCharacterWidth * widthFactor *
                                 static_cast<double>(block.longestLine);
  // The pitch applies between lines and the last line adds one plain height: 3 lines at spacing
  // 1.5 and height 2 give (2 * 1.5 + 1) * 2 = 8.
  const double height =
      (static_cast<double>(block.lines - 1) * shape.lineSpacing + 1.0) * shape.height;
  const Vec2 along{std::cos(shape.rotation), std::sin(shape.rotation)};
  const Vec2 up{-along.y, along.x};
  const Vec2 p = shape.insertion;
  return {p, p + up * height, p + along * width + up * height, p + along * width};
}

std::array<Vec2, 4> textSnapBox(const TextRecord& text) {
  return textSnapBox({text.position, text.text, text.height, text.rotation, text.slant.widthFactor,
                      text.boxWidth, text.lineSpacing});
}

}  // namespace kv
