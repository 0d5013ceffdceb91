// The reference-source column's rows: how many fit, their heights, the overflow row, the
// order with the selected source second, and the band it takes in the rail.
#include "app/shell/layout/source_column_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::ui {
namespace {

constexpr platform::CanvasRect bandOf(float top, float bottom) {
  return {12, top, 58, bottom};
}

TEST(SourceColumnLayout, RowsFitTheBandAndTheLastStandsForThoseLeftOut) {
  struct Case {
    float height;
    std::size_t entries;
    std::size_t rows;
    float rowHeight;
    std::size_t leftOut;  // 0: no overflow row
  };
  const Case cases[] = {
      {47.9f, 3, 0, 0, 0},    // under the minimum: nothing
      {48.0f, 3, 1, 48, 0},   // one row fits; fewer than three rows never overflow
      {100.0f, 1, 1, 72, 0},  // a lone host row stops growing at 72
      {105.0f, 3, 2, 50, 0},  // two rows fit, no overflow row: the first two show
      {153.9f, 3, 2, 72, 0},  // just short of a third row
      {154.0f, 3, 3, 48, 0}, {154.0f, 9, 3, 48, 7},  // host, one source, "+7"
      {400.0f, 4, 4, 72, 0}, {400.0f, 20, 7, 52.857143f, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.height << " high, " << c.entries << " entries");
    const std::vector<SourceColumnRow> rows =
        layoutSourceColumn(bandOf(100, 100 + c.height), c.entries, 0);
    ASSERT_EQ(rows.size(), c.rows);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_FLOAT_EQ(rows[r].rect.bottom - rows[r].rect.top, c.rowHeight);
      EXPECT_FLOAT_EQ(rows[r].rect.top, 100 + r * (c.rowHeight + 5));
    }
    if (c.leftOut != 0) {
      EXPECT_EQ(rows.back().entry, kSourceOverflowEntry);
      EXPECT_EQ(rows.back().leftOut, c.leftOut);
    } else if (!rows.empty()) {
      EXPECT_NE(rows.back().entry, kSourceOverflowEntry);
    }
  }
}

TEST(SourceColumnLayout, TheSelectedSourceComesSecondAndReachesFurtherRight) {
  const std::vector<SourceColumnRow> rows = layoutSourceColumn(bandOf(0, 400), 5, 3);
  ASSERT_EQ(rows.size(), 5u);
  const std::size_t order[] = {0, 3, 1, 2, 4};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].entry, order[r]);
    EXPECT_FLOAT_EQ(rows[r].rect.left, 14.0f);
    EXPECT_FLOAT_EQ(rows[r].rect.right, r == 1 ? 63.0f : 57.0f);
  }
  // With no source selected, or one beyond the list, the host is the selected row.
  for (std::size_t selected : {std::size_t{0}, std::size_t{9}}) {
    const std::vector<SourceColumnRow> host = layoutSourceColumn(bandOf(0, 400), 3, selected);
    ASSERT_EQ(host.size(), 3u);
    EXPECT_FLOAT_EQ(host[0].rect.right, 63.0f);
    EXPECT_EQ(host[1].entry, 1u);
    EXPECT_FLOAT_EQ(host[1].rect.right, 57.0f);
  }
}

TEST(SourceColumnLayout, TheBandLiesBetweenTheLastRailButtonAndTheSplitButtons) {
  Layout layout;
  layout.build(1600, 1000, 1.0f, 1.0f, -1, false);
  const platform::CanvasRect band = sourceColumnBand(layout);
  EXPECT_FLOAT_EQ(band.top, layout.groupButtons.back().rect.bottom + 12.0f);
  EXPECT_FLOAT_EQ(band.bottom, layout.paneButtonA.top - 8.0f);
  EXPECT_FLOAT_EQ(band.left, layout.ribbonTabColumn.left);
  EXPECT_FLOAT_EQ(band.right, layout.ribbonTabColumn.right);
  EXPECT_GE(band.bottom - band.top, kSourceColumnMinHeight);
}

}  // namespace
}  // namespace kv::ui
