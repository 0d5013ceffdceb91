// The arrowheads a dimension style names, and what each is drawn as.
#include "core/dimension/dimension_arrows.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "core/dimension/dimension_geometry.h"
#include "core/store/entity_records.h"

namespace kv {
namespace {

TEST(DimensionArrows, BlockNamesStandForTheirArrowheads) {
  const struct {
    const char* name;
    DimensionArrow arrow;
  } cases[] = {
      {"", DimensionArrow::kOwnOpen},
      {"_ClosedFilled", DimensionArrow::kClosedFilled},
      {"_CLOSEDFILLED", DimensionArrow::kClosedFilled},
      {"_Closed", DimensionArrow::kClosed},
      {"_Open", DimensionArrow::kOpen},
      {"open30", DimensionArrow::kOpen30},  // written without its underscore
      {"_ArchTick", DimensionArrow::kArchTick},
      {"_DotSmall", DimensionArrow::kDotSmall},
      {"_Dot", DimensionArrow::kDot},
      {"_None", DimensionArrow::kNone},
      {"_Integral", DimensionArrow::kOther},  // shipped, but not drawn by the program
      {"MYARROW", DimensionArrow::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dimensionArrowOf(c.name), c.arrow);
  }
}

TEST(DimensionArrows, EachArrowheadIsItsStrokesOrItsFill) {
  const struct {
    const char* name;
    DimensionArrow arrow;
    std::size_t segments;
    std::size_t fills;
    std::size_t fillPoints;
  } cases[] = {
      {"own open", DimensionArrow::kOwnOpen, 2, 0, 0},
      {"a block of the drawing's own, drawn as the own", DimensionArrow::kOther, 2, 0, 0},
      {"open", DimensionArrow::kOpen, 2, 0, 0},
      {"closed filled", DimensionArrow::kClosedFilled, 0, 1, 3},
      {"closed blank", DimensionArrow::kClosedBlank, 3, 0, 0},
      {"arch tick", DimensionArrow::kArchTick, 1, 0, 0},
      {"dot", DimensionArrow::kDot, 0, 1, 16},
      {"box filled", DimensionArrow::kBoxFilled, 0, 1, 4},
      {"box blank", DimensionArrow::kBoxBlank, 4, 0, 0},
      {"none", DimensionArrow::kNone, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DimensionGeometry geometry;
    appendDimensionArrow(geometry, c.arrow, {10, 0}, {-1, 0}, 6.0, true);
    EXPECT_EQ(geometry.segments.size(), c.segments);
    EXPECT_EQ(geometry.kinds, std::vector<std::uint8_t>(c.segments, kDimensionSegmentArrow));
    ASSERT_EQ(geometry.fills.size(), c.fills);
    if (c.fills != 0) {
      EXPECT_EQ(geometry.fills[0].size(), c.fillPoints);
    }
  }
}

// The closed arrowheads keep the shipped blocks' proportions: a third as wide as long; the own
// open one stays as wide as it always was.
TEST(DimensionArrows, ClosedFilledIsAThirdAsWideAsLong) {
  DimensionGeometry geometry;
  appendDimensionArrow(geometry, DimensionArrow::kClosedFilled, {10, 0}, {-1, 0}, 6.0, false);
  ASSERT_EQ(geometry.fills.size(), 1u);
  const std::vector<Vec2>& head = geometry.fills[0];
  EXPECT_EQ(head[1], (Vec2{10, 0}));
  EXPECT_NEAR(head[0].x, 4.0, 1e-12);
  EXPECT_NEAR(std::abs(head[0].y - head[2].y), 2.0, 1e-12);
  EXPECT_TRUE(geometry.kinds.empty());

  DimensionGeometry own;
  appendDimensionArrow(own, DimensionArrow::kOwnOpen, {10, 0}, {-1, 0}, 6.0, false);
  ASSERT_EQ(own.segments.size(), 2u);
  EXPECT_NEAR(std::abs(own.segments[0].second.y - own.segments[1].second.y), 2.88, 1e-12);
}

// A dimension whose style names the closed filled block fills both its arrowheads and strokes
// none; an inside text the style keeps horizontal stands level on a sloped dimension.
TEST(DimensionArrows, TheRecordsStyleChoosesArrowsAndTheInsideTextAngle) {
  DimensionRecord record;
  record.p1 = {0, 0};
  record.p2 = {30, 40};
  record.p3 = {-8, 6};
  record.dimensionType = kDimensionAligned;
  record.metadata.arrowSize = 2.0;
  record.metadata.arrowBlockName = std::string(kClosedFilledArrowBlock);
  const auto filled = buildDimensionGeometry(record);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->fills.size(), 2u);
  for (const std::uint8_t kind : filled->kinds)
    EXPECT_NE(kind, kDimensionSegmentArrow);
  EXPECT_NEAR(filled->textAngle, std::atan2(40.0, 30.0), 1e-12);

  record.metadata.sourceOptions[1] = 1;  // DIMTIH
  const auto level = buildDimensionGeometry(record);
  ASSERT_TRUE(level);
  EXPECT_EQ(level->textAngle, 0.0);

  record.metadata.arrowBlockName.clear();
  const auto own = buildDimensionGeometry(record);
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->fills.empty());
  EXPECT_EQ(std::count(own->kinds.begin(), own->kinds.end(), kDimensionSegmentArrow), 4);
}

}  // namespace
}  // namespace kv
