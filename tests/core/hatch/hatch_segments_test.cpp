// Tests of hatch segment generation, dash splitting and the segments of a pattern surface.
#include "core/hatch/hatch_segments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/store/surface_material.h"

namespace kv {
namespace {

using Loops = std::vector<std::vector<Vec2>>;

const Loops kUnitSquare{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

HatchLineFamily horizontal(double spacing, std::vector<double> dashes = {}) {
  return HatchLineFamily{0.0, {0.0, 0.0}, {0.0, spacing}, std::move(dashes)};
}

TEST(GenerateHatchFamilySegments, UnitSquareGivesThreeInnerLines) {
  const std::vector<HatchSegment> segments =
      generateHatchFamilySegments(kUnitSquare, {horizontal(0.25)}, 100, nullptr);
  // y = 0 and y = 1 run along edges and meet only one vertical edge each.
  const std::vector<HatchSegment> expected{
      {{0, 0.25}, {1, 0.25}}, {{0, 0.5}, {1, 0.5}}, {{0, 0.75}, {1, 0.75}}};
  EXPECT_EQ(segments, expected);
}

TEST(GenerateHatchFamilySegments, EvenOddOverAllLoops) {
  const Loops withHole{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
  const std::vector<HatchSegment> segments =
      generateHatchFamilySegments(withHole, {horizontal(1.0)}, 1000, nullptr);
  // Lines 1..9; lines 4, 5 and 6 meet the hole and are cut in two (y = 4 and y = 6 meet one
  // vertical edge of the hole each, at its start vertex).
  ASSERT_EQ(segments.size(), 12u);
  for (const HatchSegment& s : segments) {
    const double midX = (s.start.x + s.end.x) / 2;
    const bool inHole = s.start.y > 4 && s.start.y < 6 && midX > 4 && midX < 6;
    EXPECT_FALSE(inHole) << s.start.x << "," << s.start.y << " - " << s.end.x;
  }
  // Two overlapping loops cancel in their overlap.
  const Loops overlapping{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{2, 0}, {6, 0}, {6, 4}, {2, 4}}};
  const std::vector<HatchSegment> split =
      generateHatchFamilySegments(overlapping, {horizontal(1.0)}, 1000, nullptr);
  // Lines 1..3 give two pieces each; line 0 runs along both bottom edges and meets the right
  // edges at their start vertices only, leaving the piece from x = 4 to 6.
  ASSERT_EQ(split.size(), 7u);
  EXPECT_EQ(split[0], (HatchSegment{{4, 0}, {6, 0}}));
  EXPECT_EQ(split[1], (HatchSegment{{0, 1}, {2, 1}}));
  EXPECT_EQ(split[2], (HatchSegment{{4, 1}, {6, 1}}));
  for (const HatchSegment& s : split)
    EXPECT_FALSE(s.start.x < 4 && s.end.x > 2) << s.start.x << "," << s.start.y;
}

TEST(GenerateHatchFamilySegments, SkippedFamiliesAndCaps) {
  const HatchLineFamily parallel{0.0, {0, 0}, {0.5, 0.0}, {}};
  EXPECT_TRUE(generateHatchFamilySegments(kUnitSquare, {parallel}, 100, nullptr).empty());
  EXPECT_EQ(
      generateHatchFamilySegments(kUnitSquare, {parallel, horizontal(0.25)}, 100, nullptr).size(),
      3u);
  // 1e-6 spacing over a unit square needs a million lines: the family is skipped.
  EXPECT_TRUE(generateHatchFamilySegments(kUnitSquare, {horizontal(1e-6)}, 10, nullptr).empty());
  EXPECT_EQ(generateHatchFamilySegments(kUnitSquare, {horizontal(1e-5)}, 10, nullptr).size(), 10u);
  EXPECT_TRUE(generateHatchFamilySegments(kUnitSquare, {horizontal(0.25)}, 0, nullptr).empty());
  EXPECT_EQ(generateHatchFamilySegments(kUnitSquare, {horizontal(0.25)}, 2, nullptr).size(), 2u);
  EXPECT_TRUE(generateHatchFamilySegments({}, {horizontal(0.25)}, 10, nullptr).empty());
  EXPECT_TRUE(generateHatchFamilySegments(kUnitSquare, {}, 10, nullptr).empty());
}

TEST(GenerateHatchFamilySegments, NonFiniteInputContributesNothingPromptly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto started = std::chrono::steady_clock::now();
  const struct {
    const char* what;
    HatchLineFamily family;
  } cases[] = {
      {"NaN base", {0.0, {nan, 0.0}, {0, 0.25}, {}}},
      {"huge base", {0.0, {0.0, 1e300}, {0, 0.25}, {}}},
      {"infinite base", {0.0, {0.0, -INFINITY}, {0, 0.25}, {}}},
      {"NaN offset", {0.0, {0.0, 0.0}, {0, nan}, {}}},
      {"NaN angle", {nan, {0.0, 0.0}, {0, 0.25}, {}}},
      {"index beyond 2^53", {0.0, {0.0, 1e17}, {0, 1e-3}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(generateHatchFamilySegments(kUnitSquare, {c.family}, 100, nullptr).empty());
  }
  // Edges with a NaN end fail every crossing test; an infinite point makes the line range NaN.
  const Loops nanLoop{{{0, 0}, {nan, 0}, {1, 1}}};
  EXPECT_TRUE(generateHatchFamilySegments(nanLoop, {horizontal(0.25)}, 100, nullptr).empty());
  const Loops infLoop{{{0, 0}, {INFINITY, 0}, {1, 1}}};
  EXPECT_TRUE(generateHatchFamilySegments(infLoop, {horizontal(0.25)}, 100, nullptr).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(GenerateHatchFamilySegments, ViewBoxClipsLinesAndPieces) {
  const Loops square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const Aabb2 view{2.0, 2.5, 5.0, 4.5};
  const std::vector<HatchSegment> clipped =
      generateHatchFamilySegments(square, {horizontal(1.0)}, 100, &view);
  const std::vector<HatchSegment> expected{{{2, 3}, {5, 3}}, {{2, 4}, {5, 4}}};
  EXPECT_EQ(clipped, expected);
  // A view that misses the loops gives nothing; an invalid one counts as none.
  const Aabb2 away{20, 20, 30, 30};
  EXPECT_TRUE(generateHatchFamilySegments(square, {horizontal(1.0)}, 100, &away).empty());
  const Aabb2 invalid{5, 5, 1, 1};
  EXPECT_EQ(generateHatchFamilySegments(square, {horizontal(1.0)}, 100, &invalid),
            generateHatchFamilySegments(square, {horizontal(1.0)}, 100, nullptr));
  // Lines x = 5, 4, 3 and 2 (in increasing line index) meet the view's x slab.
  const HatchLineFamily vertical{std::numbers::pi / 2, {0, 0}, {-1.0, 0.0}, {}};
  const std::vector<HatchSegment> columns =
      generateHatchFamilySegments(square, {vertical}, 100, &view);
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_NEAR(columns[0].start.x, 5.0, 1e-12);
  EXPECT_NEAR(columns[3].start.x, 2.0, 1e-12);
  EXPECT_NEAR(columns[0].start.y, 2.5, 1e-12);
  EXPECT_NEAR(columns[0].end.y, 4.5, 1e-12);
}

TEST(AppendHatchDashes, PhaseAnchorsAtTheLineOrigin) {
  std::vector<HatchSegment> out;
  appendHatchDashes(out, {0, 0}, {1, 0}, 1.0, 2.5, {0.5, -0.25}, 100);
  // Period 0.75: t = 1.0 is 0.25 into the dash, so 0.25 of dash is left.
  const std::vector<HatchSegment> expected{
      {{1.0, 0}, {1.25, 0}}, {{1.5, 0}, {2.0, 0}}, {{2.25, 0}, {2.5, 0}}};
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(out[i].start.x, expected[i].start.x, 1e-12);
    EXPECT_NEAR(out[i].end.x, expected[i].end.x, 1e-12);
  }
  // Swapped ends are put in order; a continuous or zero-period pattern draws the piece whole.
  std::vector<HatchSegment> whole;
  appendHatchDashes(whole, {0, 0}, {0, 1}, 3.0, 1.0, {}, 100);
  appendHatchDashes(whole, {0, 0}, {0, 1}, 1.0, 3.0, {0.0, -0.0}, 100);
  EXPECT_EQ(whole, (std::vector<HatchSegment>{{{0, 1}, {0, 3}}, {{0, 1}, {0, 3}}}));
}

TEST(AppendHatchDashes, DotsAndCaps) {
  std::vector<HatchSegment> out;
  appendHatchDashes(out, {0, 0}, {1, 0}, 0.0, 1.0, {0.0, -0.5}, 100);
  // At phase 0 the dot has no length left, so the walk starts in the gap; the next dot is drawn
  // as a dash of max(1e-6 * period, 1e-6).
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].start.x, 0.5, 1e-12);
  EXPECT_NEAR(out[0].end.x - out[0].start.x, 1e-6, 1e-12);
  std::vector<HatchSegment> capped;
  appendHatchDashes(capped, {0, 0}, {1, 0}, 0.0, 100.0, {0.5, -0.5}, 7);
  EXPECT_EQ(capped.size(), 7u);
  // Gaps alone draw nothing, however long the piece.
  std::vector<HatchSegment> gaps;
  appendHatchDashes(gaps, {0, 0}, {1, 0}, 0.0, 1e9, {-1e-6}, 100);
  EXPECT_TRUE(gaps.empty());
  // Far from the origin short elements stop moving the cursor; the call still returns.
  std::vector<HatchSegment> far;
  appendHatchDashes(far, {0, 0}, {1, 0}, 1e17, 1e17 + 64, {1e-3, -1e-3}, 100);
  EXPECT_LE(far.size(), 100u);
}

TEST(HatchPatternSegments, FamiliesOrStoredSegments) {
  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  material.patternLines = {horizontal(0.25)};
  material.segments = {{{5, 5}, {6, 6}}};
  EXPECT_EQ(hatchPatternSegments(kUnitSquare, material, nullptr, 100).size(), 3u);

  material.kind = kMaterialSolidFill;
  EXPECT_TRUE(hatchPatternSegments(kUnitSquare, material, nullptr, 100).empty());

  const double nan = std::numeric_limits<double>::quiet_NaN();
  material.kind = kMaterialPatternHatch;
  material.patternLines.clear();
  material.segments = {{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}, {{0, nan}, {1, 1}}, {{2, 0}, {2, 1}}};
  EXPECT_EQ(hatchPatternSegments(kUnitSquare, material, nullptr, 100).size(), 4u);
  EXPECT_EQ(hatchPatternSegments(kUnitSquare, material, nullptr, 2).size(), 2u);
  // Closed intervals: the segment ending at (1, 1) touches the view at its corner.
  const Aabb2 view{1.0, 1.0, 2.0, 2.0};
  const std::vector<HatchSegment> culled = hatchPatternSegments({}, material, &view, 100);
  const std::vector<HatchSegment> expected{{{0, 0}, {1, 1}}, {{2, 0}, {2, 1}}};
  EXPECT_EQ(culled, expected);
  const Aabb2 invalid{2.0, 2.0, 1.0, 1.0};
  EXPECT_EQ(hatchPatternSegments({}, material, &invalid, 100).size(), 4u);
}

}  // namespace
}  // namespace kv
