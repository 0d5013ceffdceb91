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
  // A million lines over a unit square fit the work limit; ten million do not, and the hatch
  // then gives nothing rather than a part of its pattern, saying so.
  EXPECT_EQ(generateHatchFamilySegments(kUnitSquare, {horizontal(1e-6)}, 10, nullptr).size(), 10u);
  HatchWork work;
  EXPECT_TRUE(
      generateHatchFamilySegments(kUnitSquare, {horizontal(1e-7)}, 10, nullptr, &work).empty());
  EXPECT_TRUE(work.limitMet);
  EXPECT_GT(work.steps, kMaxHatchWorkSteps);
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

// A strip from y = -1 to 0 under `teeth` teeth of width 1 at x = 0, 2, 4 ... reaching y = height:
// 4 * teeth vertices, and a line across the teeth crosses 2 * teeth edges.
std::vector<Vec2> comb(int teeth, double height) {
  std::vector<Vec2> points{{0, -1}, {2.0 * teeth - 1, -1}};
  for (int i = teeth - 1; i >= 0; --i) {
    points.push_back({2.0 * i + 1, height});
    points.push_back({2.0 * i, height});
    if (i > 0) {
      points.push_back({2.0 * i, 0});
      points.push_back({2.0 * i - 1, 0});
    }
  }
  return points;
}

TEST(GenerateHatchFamilySegments, EveryToothOfAManyEdgedBoundaryIsCrossed) {
  constexpr int kTeeth = 50;
  const Loops loops{comb(kTeeth, 10.0)};
  // Lines between the vertex heights and widths, so that each crossing is plain.
  const struct {
    const char* what;
    HatchLineFamily family;
  } cases[] = {
      {"across the teeth", {0.0, {0.0, 0.15}, {0.0, 0.3}, {}}},
      {"along the teeth", {std::numbers::pi / 2, {0.25, 0.0}, {-0.5, 0.0}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<HatchSegment> segments =
        generateHatchFamilySegments(loops, {c.family}, 1000000, nullptr);
    std::size_t strip = 0;
    std::size_t teeth = 0;
    for (const HatchSegment& s : segments) {
      const Vec2 mid{(s.start.x + s.end.x) / 2, (s.start.y + s.end.y) / 2};
      const double along = distance(s.start, s.end);
      if (c.family.angle == 0.0 && mid.y < 0) {
        ++strip;  // the whole strip
        EXPECT_NEAR(along, 2.0 * kTeeth - 1, 1e-9);
      } else if (c.family.angle == 0.0) {
        ++teeth;  // one tooth
        EXPECT_NEAR(along, 1.0, 1e-9);
        EXPECT_NEAR(std::fmod(mid.x, 2.0), 0.5, 1e-9);
      } else if (std::fmod(mid.x, 2.0) < 1.0) {
        ++teeth;  // up a tooth from the bottom of the strip
        EXPECT_NEAR(along, 11.0, 1e-9);
      } else {
        ++strip;  // across the strip between two teeth
        EXPECT_NEAR(along, 1.0, 1e-9);
      }
    }
    if (c.family.angle == 0.0) {
      EXPECT_EQ(strip, 3u);            // y = -0.75, -0.45, -0.15
      EXPECT_EQ(teeth, 33u * kTeeth);  // y = 0.15 to 9.75
    } else {
      EXPECT_EQ(teeth, 2u * kTeeth);        // x = 0.25 and 0.75 on each tooth
      EXPECT_EQ(strip, 2u * (kTeeth - 1));  // and between the teeth
    }
  }
}

TEST(GenerateHatchFamilySegments, WorkIsBoundedByLinesAndEdgesNotBySegmentsMade) {
  const Loops loops{comb(100, 10.0)};  // 400 vertices
  constexpr std::uint64_t kCap = 1000;
  // Gaps only draw nothing and cost nothing, however fine the lines.
  HatchWork work;
  EXPECT_TRUE(
      generateHatchFamilySegments(loops, {horizontal(1e-4, {-0.5})}, kCap, nullptr, &work).empty());
  EXPECT_FALSE(work.limitMet);
  EXPECT_EQ(work.steps, 1u);
  // Every line crossing the teeth tests 200 edges: 10 / 0.001 such lines fit the limit,
  // 10 / 0.0004 do not. The estimate counts what the generation spends before any dash.
  const struct {
    double spacing;
    bool fits;
  } cases[] = {{0.001, true}, {0.0004, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spacing);
    const std::vector<HatchLineFamily> families{horizontal(c.spacing)};
    const HatchWork estimate = estimateHatchWork(loops, families, nullptr);
    const std::vector<HatchSegment> segments =
        generateHatchFamilySegments(loops, families, kCap, nullptr, &work);
    EXPECT_EQ(work.limitMet, !c.fits);
    EXPECT_EQ(estimate.limitMet, !c.fits);
    EXPECT_EQ(segments.size(), c.fits ? kCap : 0u);
    EXPECT_EQ(work.steps, estimate.steps);
    EXPECT_EQ(work.steps > kMaxHatchWorkSteps, !c.fits);
  }
  // A view keeps the work to the lines it holds: the same fine lines over a tenth of the height.
  const Aabb2 view{0.0, 0.0, 200.0, 1.0};
  EXPECT_FALSE(estimateHatchWork(loops, {horizontal(0.0004)}, &view).limitMet);
  EXPECT_EQ(generateHatchFamilySegments(loops, {horizontal(0.0004)}, kCap, &view, &work).size(),
            kCap);
  EXPECT_FALSE(work.limitMet);
  // Walking dashes is work too: a dash in every 64 elements of 1e-7 over lines of length 1.
  std::vector<double> sparse(64, -1e-7);
  sparse[0] = 1e-7;
  EXPECT_TRUE(generateHatchFamilySegments(kUnitSquare, {horizontal(0.25, sparse)}, 100000000,
                                          nullptr, &work)
                  .empty());
  EXPECT_TRUE(work.limitMet);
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
