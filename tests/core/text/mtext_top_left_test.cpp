#include "core/text/mtext_top_left.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numbers>

#include "core/text/text_block_lines.h"

namespace kv {
namespace {

// An MTEXT is kept by the top-left corner it hangs from: another attachment point moves there by
// the block's width (the box, else the estimated width of its longest line, codes left out) and
// height (one text height, then 5/3 of it times the spacing factor per further line). Each case
// places a block of height 3 at (100, 50); unless it says otherwise, two paragraphs in a box 40
// wide, 8 high.
TEST(MTextTopLeft, MovesTheAttachmentPointToTheTopLeftCornerOfTheBlock) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::int32_t attachment;
    Vec2 corner;
    double spacingFactor = 1.0;
    const char* text = "a\\Pb";
    double boxWidth = 40.0;
    double rotation = 0.0;
    double height = 3.0;
  };
  const Case cases[] = {
      {"top left", 1, {100, 50}},
      {"top right", 3, {60, 50}},
      {"middle left", 4, {100, 54}},
      {"middle centre", 5, {80, 54}},
      {"bottom centre", 8, {80, 58}},
      {"bottom right", 9, {60, 58}},
      {"line feeds count as paragraphs", 7, {100, 58}, 1.0, "a\nb"},
      {"a paragraph wrapped in its box counts its lines",
       7,
       {100, 58},
       1.0,
       "aaaa bbbbbb",
       10 * kTextCharacterWidth * 3},
      {"double spacing", 7, {100, 63}, 2.0},
      {"spacing bounded to four", 7, {100, 73}, 10.0},
      {"spacing bounded to a quarter", 7, {100, 54.25}, 0.0},
      {"spacing not finite counts as one", 7, {100, 58}, kNan},
      {"no box: the longest line's estimate",
       3,
       {100 - kTextCharacterWidth * 3 * 4, 50},
       1.0,
       "ab\\Pabcd",
       0.0},
      {"codes take no width",
       3,
       {100 - kTextCharacterWidth * 3 * 4, 50},
       1.0,
       "{\\fArial|b1;abcd}",
       0.0},
      {"turned a quarter left", 7, {92, 50}, 1.0, "a\\Pb", 40.0, std::numbers::pi / 2},
      {"unknown attachment", 12, {100, 50}},
      {"no attachment", 0, {100, 50}},
      {"height not positive", 5, {100, 50}, 1.0, "a\\Pb", 40.0, 0.0, 0.0},
      {"height not finite", 5, {100, 50}, 1.0, "a\\Pb", 40.0, 0.0, kNan},
      {"corner not finite", 5, {100, 50}, 1.0, "a\\Pb", std::numeric_limits<double>::infinity()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 corner = mtextTopLeft({.attachment = c.attachment,
                                      .position = {100, 50},
                                      .height = c.height,
                                      .rotation = c.rotation,
                                      .boxWidth = c.boxWidth,
                                      .spacingFactor = c.spacingFactor,
                                      .text = c.text});
    EXPECT_NEAR(corner.x, c.corner.x, 1e-9);
    EXPECT_NEAR(corner.y, c.corner.y, 1e-9);
  }
}

}  // namespace
}  // namespace kv
