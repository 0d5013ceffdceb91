/*
 * Checks the geometry and drawing arithmetic of the editor window, which are plain functions of
 * control id, client size or value and share no state. At the design size the rectangles are
 * exact; in narrower clients the chips and weight buttons shrink down to a floor. It also covers
 * colour blending, preview pen widths and which page a control belongs to.
 */
#include "app/plot_style_editor/ctb_editor_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

TEST(CtbEditorLayout, ChipsAndCommonWeightsAtTheDesignSize) {
  constexpr int w = kCtbClientWidth;
  constexpr int h = kCtbClientHeight;
  for (int k = 0; k < kCtbChips; ++k) {
    const CtbControlRect chip = *ctbControlRect(kCtbFirstChip + k, w, h);
    // Chips stand five to a row: chip 7 is at x = 254 + 37 * 2 = 328 and y = 321 + 36 = 357.
    EXPECT_EQ(chip, (CtbControlRect{254 + 37 * (k % 5), 321 + 36 * (k / 5), 32, 30})) << k;
  }
  for (int k = 0; k < kCtbWeightButtons; ++k) {
    const CtbControlRect weight = *ctbControlRect(kCtbFirstWeight + k, w, h);
    // Weights stand four to a row: button 5 is at x = 254 + 178 = 432 and y = 250 + 39 = 289.
    EXPECT_EQ(weight, (CtbControlRect{254 + 178 * (k % 4), 250 + 39 * (k / 4), 170, 32})) << k;
  }
  EXPECT_EQ(*ctbControlRect(kCtbAciList, w, h), (CtbControlRect{20, 115, 189, 335}));
  EXPECT_EQ(*ctbControlRect(kCtbFirstTab + 3, w, h), (CtbControlRect{1022, 264, 148, 42}));
  EXPECT_EQ(*ctbControlRect(kCtbOk, w, h), (CtbControlRect{886, 663, 145, 31}));
  // An unknown id gives an empty result, so a caller must check before using the rectangle.
  EXPECT_FALSE(ctbControlRect(999, w, h));
}

TEST(CtbEditorLayout, NarrowClientsKeepChipsAndWeightsAtTheirFloors) {
  // The width stays at 32 from 862 upwards and stops at 1 in narrow clients, so it never becomes
  // zero or negative.
  const std::vector<std::pair<int, int>> chipWidths = {{1192, 32}, {1182, 32}, {862, 32}, {700, 16},
                                                       {537, 1},   {532, 1},   {400, 1}};
  for (const auto& [width, chip] : chipWidths)
    EXPECT_EQ(ctbChipWidth(width), chip) << width;
  EXPECT_EQ(ctbControlRect(kCtbFirstChip, 500, 700)->width, 1);
  EXPECT_EQ(ctbWeightStep(700), 82);
  EXPECT_EQ(ctbWeightStep(1192), 178);
}

TEST(CtbEditorLayout, BlendTruncatesPerChannel) {
  EXPECT_EQ(blendRgb(0xFFFFFF, 0x000000, 9), 0xE8E8E8u);
  // The last number is the percentage of the second colour. For blue, (132 * 93 + 255 * 7) / 100
  // is 140.61, which is cut to 140, or 8C.
  EXPECT_EQ(blendRgb(0x4F9B84, 0xFFFFFF, 7), 0x5BA28Cu);
  EXPECT_EQ(blendRgb(0x102030, 0xFFFFFF, 0), 0x102030u);
  EXPECT_EQ(blendRgb(0x102030, 0xFFFFFF, 100), 0xFFFFFFu);
}

TEST(CtbEditorLayout, PreviewPensFollowTheLineweight) {
  // The pen is twelve pixels per millimetre, held between 1 and 14: 1.2 mm would give 14.4. The
  // huge value has to be limited before it becomes an int, because converting it directly is
  // undefined.
  const std::vector<std::pair<double, int>> pens = {{0.0, 1},  {0.25, 3}, {0.5, 6},    {1.0, 12},
                                                    {1.2, 14}, {3.0, 14}, {1e300, 14}, {-2.0, 1}};
  for (const auto& [mm, pen] : pens)
    EXPECT_EQ(ctbPreviewPenWidth(mm), pen) << mm;
}

TEST(CtbEditorLayout, EachPageShowsItsOwnControls) {
  EXPECT_EQ(ctbControlPage(kCtbRgbField), 0);
  EXPECT_EQ(ctbControlPage(kCtbFirstChip + 9), 0);
  EXPECT_EQ(ctbControlPage(kCtbLineweightField), 1);
  EXPECT_EQ(ctbControlPage(kCtbFirstWeight + 7), 1);
  EXPECT_EQ(ctbControlPage(kCtbDither), 2);
  EXPECT_EQ(ctbControlPage(kCtbFirstCode + 3), 2);
  // A page of -1 marks a control that belongs to no single page, such as the tabs.
  for (const int shared : {kCtbPresetList, kCtbAciList, kCtbSelectionField, kCtbApply, kCtbOpen,
                           kCtbOk, kCtbCancel, kCtbFirstTab})
    EXPECT_EQ(ctbControlPage(shared), -1) << shared;
}

}  // namespace
}  // namespace kv
