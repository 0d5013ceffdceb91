// The top-left corner of an MTEXT's block, which the program keeps an MTEXT by and hangs it from.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/geometry/vec2.h"

namespace kv {

// An MTEXT's lines follow each other 5/3 of the text height apart at a spacing factor of 1.
inline constexpr double kMTextLinePitch = 5.0 / 3.0;

// Where an MTEXT's lines stand across its block.
inline constexpr std::uint8_t kTextLinesLeft = 0;
inline constexpr std::uint8_t kTextLinesCentred = 1;
inline constexpr std::uint8_t kTextLinesRight = 2;

// The rows of an MTEXT's block an attachment point names.
inline constexpr std::uint8_t kTextRowTop = 0;
inline constexpr std::uint8_t kTextRowMiddle = 1;
inline constexpr std::uint8_t kTextRowBottom = 2;

// The lines' alignment an attachment point (1 to 9) names by its column; left for any other.
inline std::uint8_t mtextLineAlignment(std::int32_t attachment) {
  return attachment >= 1 && attachment <= 9 ? static_cast<std::uint8_t>((attachment - 1) % 3)
                                            : kTextLinesLeft;
}

// The row an attachment point (1 to 9) names; top for any other.
inline std::uint8_t mtextAttachmentRow(std::int32_t attachment) {
  return attachment >= 1 && attachment <= 9 ? static_cast<std::uint8_t>((attachment - 1) / 3)
                                            : kTextRowTop;
}

// The attachment point (1 to 9) of a column and a row.
inline std::int32_t mtextAttachment(std::uint8_t lineAlignment, std::uint8_t row) {
  return 1 + 3 * std::int32_t{row % 3} + std::int32_t{lineAlignment % 3};
}

// An MTEXT as a drawing places it: by one of nine points of its block.
struct MTextAnchor {
  // 1 to 9: rows top, middle, bottom of columns left, centre, right; 1 is the top-left corner.
  std::int32_t attachment = 1;
  Vec2 position;          // where the attachment point stands
  double height = 0.0;    // of one line
  double rotation = 0.0;  // radians, of the block's baseline
  double boxWidth = 0.0;  // the reference box; 0 where the text sets none
  double spacingFactor = 1.0;
  std::string_view text;  // with its formatting codes; paragraphs as "\P" or line feeds
};

// The corner the attachment point stands for, found by the block's extent: across, the box
// width, else the estimated width of its longest line (codes take none); down, one text height
// for the first line and the line pitch times the spacing factor (bounded to 0.25..4) for each
// further one, its paragraphs wrapped in the box by the estimated character width.
// An unknown attachment, a height that is not positive and finite, or a corner that is not finite
// leave the position as it is.
Vec2 mtextTopLeft(const MTextAnchor& anchor);

// The point an attachment stands at of an MTEXT kept by its top-left corner (anchor.position),
// by the same extent: what mtextTopLeft takes back to the corner. An unknown attachment, a
// height that is not positive and finite, or a point that is not finite give the corner.
Vec2 mtextAttachmentPoint(const MTextAnchor& anchor);

}  // namespace kv
