/*
 * Compares each built-in preset table, entry by entry, with a default entry in which only the
 * weight, colour source and grayscale flag are changed. It also pins sample chip colours and the
 * result for indexes out of range.
 */
#include "app/plot_style_editor/plot_style_presets.h"

#include <gtest/gtest.h>

#include <array>

namespace kv {
namespace {

TEST(PlotStylePresets, EachKindSetsEveryAciAndKeepsTheRestOfTheDefaultEntry) {
  constexpr std::array<double, 7> kHierarchy{0.50, 0.18, 0.25, 0.13, 0.35, 0.70, 0.25};
  for (int kind = 0; kind < kPlotStylePresetKinds; ++kind) {
    const PlotStyleTable table = plotStylePresetTable(kind);
    EXPECT_TRUE(table.name.empty()) << kind;
    EXPECT_FALSE(table.enabled) << kind;
    EXPECT_EQ(table.entries[0], PlotStyleEntry{}) << kind;
    for (std::size_t aci = 1; aci <= 255; ++aci) {
      PlotStyleEntry expected;
      // Only kind 3 varies the weight, and only for ACI 1 to 7: ACI 2 gets 0.18, ACI 8 is back at
      // 0.25.
      expected.lineweightMm = kind == 3 && aci <= 7 ? kHierarchy[aci - 1] : 0.25;
      expected.useObjectColor = kind == 0 || kind == 2;
      expected.grayscale = kind == 2;
      ASSERT_EQ(table.entries[aci], expected) << kind << " " << aci;
    }
  }
  EXPECT_EQ(newPlotStyleTable(), plotStylePresetTable(0));
}

TEST(PlotStylePresets, ChipsByFlap) {
  EXPECT_EQ(ctbChipColor(0, 0), 0x000000u);
  EXPECT_EQ(ctbChipColor(0, 9), 0xFF00FFu);
  EXPECT_EQ(ctbChipColor(1, 2), 0xF6F3EBu);
  EXPECT_EQ(ctbChipColor(2, 6), 0xFF8080u);
  EXPECT_EQ(ctbChipColor(3, 9), 0xD9BBA0u);
  // A flap or chip past the end gives 0, the same value as the black first chip, so the result
  // alone does not reveal a bad index.
  EXPECT_EQ(ctbChipColor(4, 0), 0u);
  EXPECT_EQ(ctbChipColor(0, 10), 0u);
}

}  // namespace
}  // namespace kv
