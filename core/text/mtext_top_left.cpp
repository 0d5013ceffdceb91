/*
 * Converts between an MTEXT's attachment point and the top-left corner of its block. Both
 * directions take the same rotated offset from the estimated extent; one subtracts it and the
 * other adds it, so they undo each other up to rounding while the remaining anchor fields stay the
 * same.
 */
#include "core/text/mtext_top_left.h"

#include <algorithm>
#include <cmath>
#include <optional>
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

// How far the attachment point stands from the block's top-left corner, along the baseline and
// down from the top; nothing for the corner itself or an unusable anchor.
std::optional<Vec2> attachmentOffset(const MTextAnchor& anchor) {
  const double height = anchor.height;
  // Attachment 1 already is the corner, so it leaves together with the unusable anchors.
  if (anchor.attachment < 2 || anchor.attachment > 9 || !(height > 0.0) || !std::isfinite(height))
    return std::nullopt;
  const std::int32_t row = mtextAttachmentRow(anchor.attachment);
  const std::int32_t column = mtextLineAlignment(anchor.attachment);
  const std::string text = stripMTextFormatting(anchor.text);
  const double across = blockWidth(text, height, anchor.boxWidth);
  double down = 0.0;
  // The top row needs no block height, which saves counting the wrapped lines.
  if (row != kTextRowTop) {
    const std::size_t lines = estimatedLineCount(text, height, anchor.boxWidth);
    // Tested before clamping, because std::clamp would let a NaN through.
    const double factor =
        std::isfinite(anchor.spacingFactor)
            ? std::clamp(anchor.spacingFactor, kMinSpacingFactor, kMaxSpacingFactor)
            : 1.0;
    const double pitch = kMTextLinePitch * height * factor;
    // The line count is at least 1, so the subtraction cannot wrap. Three lines of height 3 at
    // factor 1 give 3 + 2 * 5 = 13.
    down = height + static_cast<double>(lines - 1) * pitch;
  }
  // Column and row run from 0 to 2, so the halves give none, half or all of the extent: attachment
  // 6 takes the full width and half the height.
  const double back = across * 0.5 * column;
  const double up = down * 0.5 * row;
  const double c = std::cos(anchor.rotation);
  const double s = std::sin(anchor.rotation);
  return Vec2{back * c + up * s, back * s - up * c};
}

}  // namespace

Vec2 mtextTopLeft(const MTextAnchor& anchor) {
  const std::optional<Vec2> offset = attachmentOffset(anchor);
  if (!offset) return anchor.position;
  const Vec2 corner{anchor.position.x - offset->x, anchor.position.y - offset->y};
  return std::isfinite(corner.x) && std::isfinite(corner.y) ? corner : anchor.position;
}

Vec2 mtextAttachmentPoint(const MTextAnchor& anchor) {
  const std::optional<Vec2> offset = attachmentOffset(anchor);
  if (!offset) return anchor.position;
  const Vec2 point{anchor.position.x + offset->x, anchor.position.y + offset->y};
  return std::isfinite(point.x) && std::isfinite(point.y) ? point : anchor.position;
}

}  // namespace kv
