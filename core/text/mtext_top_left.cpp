#include "core/text/mtext_top_left.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/text/cad_text.h"
#include "core/text/text_block_lines.h"

namespace kv {
namespace {

// The spacing factors drawings accept.
constexpr double kMinSpacingFactor = 0.25;
constexpr double kMaxSpacingFactor = 4.0;

// The block's extent along its baseline.
double blockWidth(std::string_view stripped, double height, double boxWidth) {
  return boxWidth > 0.0 ? boxWidth : estimatedTextWidth(stripped, height);
}

}  // namespace

Vec2 mtextTopPoint(Vec2 topLeft, std::uint8_t lineAlignment, double height, double rotation,
                   double boxWidth, std::string_view text) {
  if ((lineAlignment != kTextLinesCentred && lineAlignment != kTextLinesRight) || !(height > 0.0) ||
      !std::isfinite(height))
    return topLeft;
  const double along =
      blockWidth(stripMTextFormatting(text), height, boxWidth) * 0.5 * lineAlignment;
  const Vec2 point{topLeft.x + along * std::cos(rotation), topLeft.y + along * std::sin(rotation)};
  return std::isfinite(point.x) && std::isfinite(point.y) ? point : topLeft;
}

Vec2 mtextTopLeft(const MTextAnchor& anchor) {
  const double height = anchor.height;
  if (anchor.attachment < 2 || anchor.attachment > 9 || !(height > 0.0) || !std::isfinite(height))
    return anchor.position;
  const std::int32_t row = (anchor.attachment - 1) / 3;
  const std::int32_t column = mtextLineAlignment(anchor.attachment);
  const std::string text = stripMTextFormatting(anchor.text);
  const double across = blockWidth(text, height, anchor.boxWidth);
  const std::size_t lines = estimatedLineCount(text, height, anchor.boxWidth);
  const double factor = std::isfinite(anchor.spacingFactor)
                            ? std::clamp(anchor.spacingFactor, kMinSpacingFactor, kMaxSpacingFactor)
                            : 1.0;
  const double pitch = kMTextLinePitch * height * factor;
  const double down = height + static_cast<double>(lines - 1) * pitch;
  const double back = across * 0.5 * column;
  const double up = down * 0.5 * row;
  const double c = std::cos(anchor.rotation);
  const double s = std::sin(anchor.rotation);
  const Vec2 corner{anchor.position.x - back * c - up * s, anchor.position.y - back * s + up * c};
  return std::isfinite(corner.x) && std::isfinite(corner.y) ? corner : anchor.position;
}

}  // namespace kv
