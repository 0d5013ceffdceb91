// The committed coverage tables of the two display fonts and their lookup.
#include "text/display_font_coverage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kv {
namespace {

// Checks two sorted tables of inclusive code point ranges and the search over them. The first
// tests read the tables directly, for their order, gaps, sizes and ends, and the later ones go
// through coverageContains, first with the real tables and then with a small one whose edges are
// plain to see. The counting helper adds last - first + 1 per range, so 0x20 to 0x7E gives 95.
std::uint64_t countCodePoints(std::span<const CodePointRange> table) {
  std::uint64_t total = 0;
  for (const CodePointRange& r : table)
    total += r.last - r.first + 1;
  return total;
}

TEST(DisplayFontCoverage, TablesAreSortedDisjointAndStartAtSpace) {
  for (const auto table : {nanumGothicCoverage, osifontCoverage}) {
    // Stops the test here on an empty table, since front() below needs an element.
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.front().first, 0x20u);
    EXPECT_EQ(table.front().last, 0x7Eu);
    for (std::size_t i = 0; i < table.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_LE(table[i].first, table[i].last);
      EXPECT_LE(table[i].last, 0x10FFFFu);
      // Adjacent ranges would have been merged by the generator.
      if (i > 0) {
        // Strictly beyond last + 1, so at least one uncovered code point lies between neighbours:
        // after a range ending at 0xA4 the next may start at 0xA6, but not at 0xA5.
        EXPECT_GT(table[i].first, table[i - 1].last + 1);
      }
    }
  }
}

// Figures of the shipped font files; a regenerated table from other font versions shows here.
TEST(DisplayFontCoverage, MatchesTheShippedFonts) {
  EXPECT_EQ(nanumGothicCoverage.size(), 3472u);
  EXPECT_EQ(countCodePoints(nanumGothicCoverage), 17634u);
  EXPECT_EQ(nanumGothicCoverage.back().last, 0xFFE6u);
  EXPECT_EQ(osifontCoverage.size(), 268u);
  EXPECT_EQ(countCodePoints(osifontCoverage), 857u);
  EXPECT_EQ(osifontCoverage.back().last, 0xFF0Cu);

  const CodePointRange osifontStart[] = {{0x20, 0x7E}, {0xA0, 0xA4}, {0xA7, 0xA7}, {0xA9, 0xA9},
                                         {0xAB, 0xAB}, {0xAE, 0xAE}, {0xB0, 0xB7}};
  for (std::size_t i = 0; i < std::size(osifontStart); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(osifontCoverage[i].first, osifontStart[i].first);
    EXPECT_EQ(osifontCoverage[i].last, osifontStart[i].last);
  }
}

TEST(DisplayFontCoverage, ContainsTheKnownCodePoints) {
  struct Case {
    std::uint32_t codePoint;
    bool nanumGothic;
    bool osifont;
  };
  // Several rows sit on either side of an edge: 0xD7A3 is covered by one font and 0xD7A4 by
  // neither.
  const Case cases[] = {
      {0x1F, false, false},  // control characters are not glyphs
      {0x20, true, true},     {0x41, true, true},       {0x7F, false, false},
      {0x9F, false, false},   {0xB0, true, true},       {0xB1, true, true},
      {0x2300, false, true},  {0x2205, false, true},    {0x0301, false, true},
      {0x0302, false, true},  {0x0303, false, false},   {0xF6C3, false, true},
      {0xAC00, true, false},  {0xD7A3, true, false},    {0xD7A4, false, false},
      {0x4E00, true, false},  {0x2126, true, false},    {0x1F600, false, false},
      {0x200D, false, false}, {0x10FFFF, false, false}, {0, false, false},
  };
  for (const Case& c : cases) {
    // The trace prints the code point in decimal, so a failure at 0x2300 reads 8960.
    SCOPED_TRACE(c.codePoint);
    EXPECT_EQ(coverageContains(nanumGothicCoverage, c.codePoint), c.nanumGothic);
    EXPECT_EQ(coverageContains(osifontCoverage, c.codePoint), c.osifont);
  }
}

TEST(DisplayFontCoverage, LookupFindsRangeEdgesOfAHandMadeTable) {
  const std::vector<CodePointRange> table = {{10, 12}, {20, 20}, {30, 40}};
  const std::uint32_t inside[] = {10, 11, 12, 20, 30, 35, 40};
  // The neighbours of each range edge, plus the smallest and largest 32-bit values.
  const std::uint32_t outside[] = {0, 9, 13, 19, 21, 29, 41, 0xFFFFFFFF};
  for (const std::uint32_t cp : inside)
    EXPECT_TRUE(coverageContains(table, cp)) << cp;
  for (const std::uint32_t cp : outside)
    EXPECT_FALSE(coverageContains(table, cp)) << cp;
  EXPECT_FALSE(coverageContains({}, 10));
}

}  // namespace
}  // namespace kv
