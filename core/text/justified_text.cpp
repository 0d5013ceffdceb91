/*
 * Turns a justified text into the form the program keeps: baseline start, height, rotation and
 * width factor. Codes and height are vetted first, then the text's width is estimated once, per
 * unit of height. Aligned and fitted texts use that figure to stretch between two points; the
 * others use it to step back from the alignment point. A last check drops results that are not
 * finite or not positive.
 */
#include "core/text/justified_text.h"

#include <algorithm>
#include <cmath>

#include "core/text/cad_text.h"
#include "core/text/text_block_lines.h"

namespace kv {
namespace {

constexpr std::int32_t kLeft = 0;
constexpr std::int32_t kRight = 2;
constexpr std::int32_t kAligned = 3;
constexpr std::int32_t kMiddle = 4;
constexpr std::int32_t kFit = 5;
constexpr std::int32_t kBaseline = 0;
constexpr std::int32_t kBottom = 1;
constexpr std::int32_t kTop = 3;
// How far the lowest descenders reach below the baseline, in text heights.
constexpr double kDescentShare = 0.25;
// Closer points name no direction.
constexpr double kMinSpan = 1e-12;

// How far the baseline lies above the alignment point, in text heights.
double baselineRise(std::int32_t horizontal, std::int32_t vertical) {
  // Middle overrides the vertical code: the baseline lies half a height below the point.
  if (horizontal == kMiddle) return -0.5;
  switch (vertical) {
    case kBottom:
      return kDescentShare;
    case kTop:
      return -1.0;
    case kBaseline:
      return 0.0;
    default:
      // Only vertical code 2 gets here, as the caller refuses codes outside 0 to 3.
      return -0.5;
  }
}

bool finite(const TextBaseline& placement) {
  return std::isfinite(placement.start.x) && std::isfinite(placement.start.y) &&
         std::isfinite(placement.height) && std::isfinite(placement.rotation) &&
         std::isfinite(placement.widthFactor);
}

}  // namespace

std::optional<TextBaseline> justifiedTextPlacement(const TextJustification& justification) {
  const std::int32_t horizontal = justification.horizontal;
  const std::int32_t vertical = justification.vertical;
  const double height = justification.height;
  if (horizontal < kLeft || horizontal > kFit || vertical < kBaseline || vertical > kTop)
    return std::nullopt;
  if (horizontal == kLeft && vertical == kBaseline) return std::nullopt;
  // Written as a negated comparison so that NaN is refused too.
  if (!(height > 0.0) || !std::isfinite(height)) return std::nullopt;
  const double widthFactor =
      justification.widthFactor > 0.0 && std::isfinite(justification.widthFactor)
          ? justification.widthFactor
          : 1.0;
  const double widthPerHeight =
      estimatedTextWidth(drawnCadText(justification.text, false), 1.0) * widthFactor;
  const Vec2 first = justification.firstPoint;
  const Vec2 at = justification.alignmentPoint;

  TextBaseline placement{first, height, justification.rotation, widthFactor};
  if (horizontal == kAligned || horizontal == kFit) {
    const Vec2 span{at.x - first.x, at.y - first.y};
    const double length = std::hypot(span.x, span.y);
    if (!(length > kMinSpan)) return std::nullopt;
    placement.rotation = std::atan2(span.y, span.x);
    // A text without width cannot be stretched: it keeps its height and width factor and only
    // takes the direction of the span.
    if (widthPerHeight > 0.0) {
      // With 4 units of width per unit of height and points 20 apart this is 5. An aligned text
      // gets height 5; a fitted one of height 2.5 and factor 1 gets factor 1 * 5 / 2.5 = 2.
      const double spanning = length / widthPerHeight;  // the height at which the text spans
      if (horizontal == kAligned) {
        placement.height = spanning;
      } else {
        placement.widthFactor = widthFactor * spanning / height;
      }
    }
  } else {
    const double width = widthPerHeight * height;
    const double back = horizontal == kRight ? width : horizontal == kLeft ? 0.0 : width * 0.5;
    const double rise = baselineRise(horizontal, vertical) * height;
    const double c = std::cos(justification.rotation);
    const double s = std::sin(justification.rotation);
    // Steps back along the baseline and by the rise across it, both turned by the rotation.
    // Unrotated, a right-aligned top text of width 10 and height 2 starts at (x - 10, y - 2).
    placement.start = {at.x - back * c - rise * s, at.y - back * s + rise * c};
  }
  if (!finite(placement) || !(placement.height > 0.0) || !(placement.widthFactor > 0.0))
    return std::nullopt;
  return placement;
}

}  // namespace kv
