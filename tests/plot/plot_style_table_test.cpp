// Tests of the plot-style table, the ACI colour model and the plotted-colour rule.
#include "plot/plot_styles/plot_style_table.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kv {
namespace {

// Spells the defaults out field by field instead of comparing with PlotStyleEntry{}, so a changed
// initialiser in the struct fails here rather than being compared with itself.
void expectDefaultEntry(const PlotStyleEntry& entry) {
  EXPECT_TRUE(entry.useObjectColor);
  EXPECT_EQ(entry.rgb, 0u);
  EXPECT_EQ(entry.lineweightMm, 0.0);
  EXPECT_EQ(entry.screening, 100);
  EXPECT_FALSE(entry.grayscale);
  EXPECT_TRUE(entry.dithering);
  EXPECT_EQ(entry.linetype, 31);
  EXPECT_EQ(entry.endStyle, 4);
  EXPECT_EQ(entry.joinStyle, 5);
  EXPECT_EQ(entry.fillStyle, 73);
}

TEST(PlotStyleTableTest, NewResetAndBareArraysHoldTheDefaultEntries) {
  PlotStyleTable table;
  EXPECT_EQ(table.entries.size(), 256u);
  EXPECT_TRUE(table.name.empty());
  EXPECT_FALSE(table.enabled);
  for (const PlotStyleEntry& entry : table.entries)
    expectDefaultEntry(entry);

  // This copy is edited apart from the table, then handed over by assign() together with the name
  // and the enabled flag.
  PlotStyleEntries changed = table.entries;
  changed[12].screening = 30;
  changed[12].useObjectColor = false;
  table.assign(changed, "mono.ctb", true);
  EXPECT_EQ(table.entries[12].screening, 30);
  EXPECT_EQ(table.name, "mono.ctb");
  EXPECT_TRUE(table.enabled);

  table.reset();
  // The comparison covers the whole table, so reset() has to clear the name and the flag as well
  // as entry 12.
  EXPECT_EQ(table, PlotStyleTable{});

  // The array still holds the edited entry 12, so the loop below shows that the bare-array reset
  // rewrites entries that were in use.
  resetPlotStyleEntries(changed);
  for (const PlotStyleEntry& entry : changed)
    expectDefaultEntry(entry);
}

TEST(PlotStyleTableTest, CopiesAreIndependent) {
  PlotStyleTable table;
  table.name = "a.ctb";
  PlotStyleTable copy = table;
  copy.entries[3].lineweightMm = 0.5;
  copy.name = "b.ctb";
  EXPECT_EQ(table.entries[3].lineweightMm, 0.0);
  EXPECT_EQ(table.name, "a.ctb");
}

TEST(PlotStyleTableTest, AciZeroUsesEntrySeven) {
  PlotStyleTable table;
  table.entries[7].screening = 42;
  // Entry 0 gets a value of its own, so a lookup that returned it for ACI 0 would show 1 instead
  // of 42.
  table.entries[0].screening = 1;
  EXPECT_EQ(table.entryForAci(0).screening, 42);
  // Comparing addresses shows that the lookup returns a reference into the table, not a copy.
  EXPECT_EQ(&table.entryForAci(0), &table.entries[7]);
  EXPECT_EQ(&table.entryForAci(255), &table.entries[255]);
}

TEST(PlotStyleTableTest, AciModelColours) {
  // The cases 0, -3 and 256 lie outside 1 to 255 and come back as white.
  const struct {
    int aci;
    std::uint32_t rgb;
  } cases[] = {{0, 0xFFFFFF},   {-3, 0xFFFFFF}, {256, 0xFFFFFF}, {1, 0xFF0000},   {7, 0xFFFFFF},
               {8, 0x808080},   {9, 0xC0C0C0},  {10, 0xFF0000},  {11, 0xFF8080},  {12, 0xA60000},
               {18, 0x260000},  {20, 0xFF4000}, {30, 0xFF8000},  {130, 0x00FFFF}, {249, 0x261318},
               {250, 0x333333}, {255, 0xFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aci);
    EXPECT_EQ(aciSourceColor(c.aci), c.rgb);
  }
}

TEST(PlotStyleTableTest, EffectivePlotColorAppliesGrayscaleThenScreening) {
  // The screened values move each channel towards white by 255 - (255 - c) * s / 100 with the
  // product's fraction dropped: 0x12 at 30 gives 255 - 71 = 184, 0xB8. Grey is the weighted sum
  // cut to an integer, so pure red gives 0.299 * 255 = 76, 0x4C. A screening of -5 acts as 0 and
  // 150 as 100.
  const struct {
    std::uint32_t rgb;
    int screening;
    bool grayscale;
    std::uint32_t expected;
  } cases[] = {{0xFF0000, 50, false, 0xFF8080},  {0xFF0000, 100, true, 0x4C4C4C},
               {0x00FF00, 100, true, 0x959595},  {0x000000, 0, false, 0xFFFFFF},
               {0x123456, 30, false, 0xB8C3CD},  {0x123456, -5, false, 0xFFFFFF},
               {0x123456, 150, false, 0x123456}, {0x123456, 100, false, 0x123456}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screening);
    EXPECT_EQ(effectivePlotColor(c.rgb, c.screening, c.grayscale), c.expected);
  }
}

TEST(PlotStyleTableTest, PlottedColorUsesObjectOrExplicitColour) {
  PlotStyleEntry entry;
  EXPECT_EQ(entry.plottedColor(1), 0xFF0000u);
  entry.useObjectColor = false;
  entry.rgb = 0x00FF00;
  entry.grayscale = true;
  // The object's ACI 1 no longer counts: the explicit green turns grey, 0.587 * 255 = 149, 0x95,
  // and the default screening of 100 leaves it there.
  EXPECT_EQ(entry.plottedColor(1), 0x959595u);
}

}  // namespace
}  // namespace kv
