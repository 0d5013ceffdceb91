#include "core/text/mtext_top_left.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace kv {
namespace {

// An MTEXT is kept by the top-left corner it hangs from: another attachment point moves there by
// the block's width (the box, else the estimated width of its longest line, codes left out) and
// height (one text height, then 5/3 of it times the spacing factor per further line).
TEST(MTextTopLeft, MovesTheAttachmentPointToTheTopLeftCornerOfTheBlock) {
  struct Case {
    const char* name;
    MTextAnchor anchor;
    Vec2 corner;
  };
  const MTextAnchor twoLines{.position = {100, 50}, .height = 3, .boxWidth = 40, .text = "a\\Pb"};
  const auto with = [](MTextAnchor anchor, auto change) {
    change(anchor);
    return anchor;
  };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"top left", twoLines, {100, 50}},
      {"middle centre", with(twoLines, [](auto& a) { a.attachment = 5; }), {80, 54}},
      {"bottom right", with(twoLines, [](auto& a) { a.attachment = 9; }), {60, 58}},
      {"top right", with(twoLines, [](auto& a) { a.attachment = 3; }), {60, 50}},
      {"middle left", with(twoLines, [](auto& a) { a.attachment = 4; }), {100, 54}},
      {"bottom centre", with(twoLines, [](auto& a) { a.attachment = 8; }), {80, 58}},
      {"line feeds count as paragraphs",
       with(twoLines,
            [](auto& a) {
              a.attachment = 7;
              a.text = "a\nb";
            }),
       {100, 58}},
      {"bottom left, double spacing",
       with(twoLines,
            [](auto& a) {
              a.attachment = 7;
              a.spacingFactor = 2;
            }),
       {100, 63}},
      {"spacing bounded to four",
       with(twoLines,
            [](auto& a) {
              a.attachment = 7;
              a.spacingFactor = 10;
            }),
       {100, 73}},
      {"spacing bounded to a quarter",
       with(twoLines,
            [](auto& a) {
              a.attachment = 7;
              a.spacingFactor = 0;
            }),
       {100, 54.25}},
      {"spacing not finite counts as one",
       with(twoLines,
            [](auto& a) {
              a.attachment = 7;
              a.spacingFactor = nan;
            }),
       {100, 58}},
      {"top right without a box",
       {.attachment = 3, .position = {100, 50}, .height = 3, .text = "abcd"},
       {100 - 0.62 * 3 * 4, 50}},
      {"codes take no width",
       {.attachment = 3, .position = {100, 50}, .height = 3, .text = "{\\fArial|b1;abcd}"},
       {100 - 0.62 * 3 * 4, 50}},
      {"turned a quarter left",
       with(twoLines,
            [](auto& a) {
              a.attachment = 7;
              a.rotation = std::numbers::pi / 2;
            }),
       {92, 50}},
      {"unknown attachment", with(twoLines, [](auto& a) { a.attachment = 12; }), {100, 50}},
      {"no attachment", with(twoLines, [](auto& a) { a.attachment = 0; }), {100, 50}},
      {"height not positive",
       with(twoLines,
            [](auto& a) {
              a.attachment = 5;
              a.height = 0;
            }),
       {100, 50}},
      {"height not finite",
       with(twoLines,
            [](auto& a) {
              a.attachment = 5;
              a.height = nan;
            }),
       {100, 50}},
      {"corner not finite",
       with(twoLines,
            [](auto& a) {
              a.attachment = 5;
              a.boxWidth = std::numeric_limits<double>::infinity();
            }),
       {100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 corner = mtextTopLeft(c.anchor);
    EXPECT_NEAR(corner.x, c.corner.x, 1e-9);
    EXPECT_NEAR(corner.y, c.corner.y, 1e-9);
  }
}

}  // namespace
}  // namespace kv
