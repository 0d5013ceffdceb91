// Tests of the plot preflight review over given strokes and contours: scope, the office rules
// and the stroke geometry checks with their budgets.
#include "plot/preflight/plot_preflight_review.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/preflight/plot_preflight_rules.h"
#include "plot/preflight/stroke_geometry_checks.h"

namespace kv {
namespace {

// 100 drawing units per millimetre of paper.
PlotPreflightOptions hundredUnitsPerMm() {
  // At this scale 10 drawing units are 0.1 mm on paper. Coordinates in the tests are drawing
  // units, whereas stroke widths are millimetres of paper.
  PlotPreflightOptions options;
  options.unitsPerMm = 100.0;
  return options;
}

// Layer "0" raises no finding from the default rules at the widths used here, so the geometry
// tests see geometry findings alone. Tests of the layer rules pass a layer name.
PlotPreflightStroke stroke(std::uint64_t entity, Vec2 a, Vec2 b, double width,
                           std::string layer = "0", bool continuous = true) {
  return {a, b, entity, std::move(layer), width, continuous};
}

// The closed rectangle polyline of one entity: four strokes and its contour.
void addRectangle(std::uint64_t entity, double width, Vec2 low, Vec2 high,
                  std::vector<PlotPreflightStroke>& strokes,
                  std::vector<PlotPreflightContour>& contours) {
  const std::vector<Vec2> corners{low, {high.x, low.y}, high, {low.x, high.y}};
  // The modulo joins the last corner back to the first, so the fourth stroke closes the outline.
  // The contour lists the four corners without repeating the first.
  for (std::size_t i = 0; i < 4; ++i)
    strokes.push_back(stroke(entity, corners[i], corners[(i + 1) % 4], width));
  contours.push_back({entity, corners});
}

// The default office rules take part in each review made through this helper, so a layer name such
// as WALL can add a finding beside those of the geometry.
PlotPreflightReview review(const std::vector<PlotPreflightStroke>& strokes,
                           const PlotPreflightOptions& options,
                           const std::vector<PlotPreflightContour>& contours = {}) {
  return buildPlotPreflightReview(strokes, contours, options, defaultPlotPreflightRules());
}

TEST(PlotPreflightReviewTest, ParallelStrokesThatMergeOnPaper) {
  // The strokes lie 10 units apart, a gap of 0.1 mm between their centre lines. Each spreads half
  // its width, 0.125 mm, towards the other, and as 0.25 mm is more than the gap, the ink runs
  // together.
  const PlotPreflightOptions options = hundredUnitsPerMm();
  PlotPreflightReview near =
      review({stroke(1, {0, 0}, {1000, 0}, 0.25), stroke(2, {0, 10}, {1000, 10}, 0.25)}, options);
  ASSERT_EQ(near.findings.size(), 1u);
  const PlotPreflightFinding& finding = near.findings[0];
  EXPECT_EQ(finding.kind, kPreflightStrokesMerge);
  EXPECT_EQ(finding.message,
            "Printed parallel strokes merge: gap 0.100 mm, ink half-width sum 0.250 mm");
  EXPECT_EQ(finding.advice, "Reduce CTB weights, adjust hatch spacing, or increase plot scale");
  EXPECT_EQ(finding.firstEntityId, 1u);
  EXPECT_EQ(finding.secondEntityId, 2u);
  // The segment is the first stroke in drawing units, while the two values are in millimetres of
  // paper: the gap, then the sum of the half widths.
  EXPECT_EQ(finding.segmentStart, Vec2(0, 0));
  EXPECT_EQ(finding.segmentEnd, Vec2(1000, 0));
  EXPECT_DOUBLE_EQ(finding.firstValue, 0.1);
  EXPECT_EQ(finding.secondValue, 0.25);
  EXPECT_EQ(near.pairsCompared, 1u);
  EXPECT_FALSE(near.incomplete);

  // Each case removes one condition of a merge. 30 units are 0.3 mm, more than the 0.25 mm of ink;
  // strokes of one entity are not held against each other; 0.349 radians is about 20 degrees, too
  // far from parallel; strokes sharing x from 989 to 1000 overlap by just 11 units; and strokes of
  // zero width leave no ink to merge.
  const struct {
    const char* name;
    std::vector<PlotPreflightStroke> strokes;
  } quiet[] = {
      {"30 apart", {stroke(1, {0, 0}, {1000, 0}, 0.25), stroke(2, {0, 30}, {1000, 30}, 0.25)}},
      {"one entity", {stroke(1, {0, 0}, {1000, 0}, 0.25), stroke(1, {0, 10}, {1000, 10}, 0.25)}},
      {"20 degrees",
       {stroke(1, {0, 0}, {1000, 0}, 0.25),
        stroke(2, {0, 5}, {1000 * std::cos(0.349), 5 + 1000 * std::sin(0.349)}, 0.25)}},
      {"overlap of 0.11 mm",
       {stroke(1, {0, 0}, {1000, 0}, 0.25), stroke(2, {989, 10}, {2000, 10}, 0.25)}},
      {"no ink", {stroke(1, {0, 0}, {1000, 0}, 0.0), stroke(2, {0, 0}, {1000, 0}, 0.0)}},
  };
  for (const auto& c : quiet) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(review(c.strokes, options).findings.empty());
  }
}

TEST(PlotPreflightReviewTest, CoincidentStrokesWithDifferentWidths) {
  const PlotPreflightOptions options = hundredUnitsPerMm();
  // Entity 1 has the same stroke twice: the pair is still reported once.
  const PlotPreflightReview conflicting =
      review({stroke(1, {0, 0}, {1000, 0}, 0.25), stroke(1, {0, 0}, {1000, 0}, 0.25),
              stroke(2, {0, 0}, {1000, 0}, 0.5)},
             options);
  // These strokes also touch on paper, yet the pair yields the width conflict and no merge finding
  // beside it. The two values are then the widths themselves, not a gap and an ink sum.
  ASSERT_EQ(conflicting.findings.size(), 1u);
  EXPECT_EQ(conflicting.findings[0].kind, kPreflightCoincidentWidths);
  EXPECT_EQ(conflicting.findings[0].message, "Coincident strokes have conflicting CTB widths");
  EXPECT_EQ(conflicting.findings[0].firstValue, 0.25);
  EXPECT_EQ(conflicting.findings[0].secondValue, 0.5);

  // A difference of 0.005 mm does not count as a conflict, so the pair falls back to the merge
  // finding. Its gap is 0, and the half widths 0.125 and 0.1275 add up to 0.2525, printed as
  // 0.253.
  const PlotPreflightReview close =
      review({stroke(1, {0, 0}, {1000, 0}, 0.25), stroke(2, {0, 0}, {1000, 0}, 0.255)}, options);
  ASSERT_EQ(close.findings.size(), 1u);
  EXPECT_EQ(close.findings[0].kind, kPreflightStrokesMerge);
  EXPECT_EQ(close.findings[0].message,
            "Printed parallel strokes merge: gap 0.000 mm, ink half-width sum 0.253 mm");
}

TEST(PlotPreflightReviewTest, InnerStrokeAsHeavyAsItsContour) {
  const PlotPreflightOptions options = hundredUnitsPerMm();
  // The inner stroke is 0.35 mm wide in both rounds. It is reported inside the 0.25 mm contour and
  // accepted inside the 0.5 mm one, since a contour is expected to be the heavier line.
  for (const double contourWidth : {0.25, 0.5}) {
    SCOPED_TRACE(contourWidth);
    std::vector<PlotPreflightStroke> strokes;
    std::vector<PlotPreflightContour> contours;
    addRectangle(1, contourWidth, {0, 0}, {1000, 1000}, strokes, contours);
    // The diagonal stays 400 units, or 4 mm, away from the rectangle's sides, so no merge finding
    // can mix into the result.
    strokes.push_back(stroke(2, {400, 400}, {600, 600}, 0.35));
    const PlotPreflightReview result = review(strokes, options, contours);
    if (contourWidth > 0.35) {
      EXPECT_TRUE(result.findings.empty());
      continue;
    }
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.findings[0].kind, kPreflightInnerStroke);
    EXPECT_EQ(result.findings[0].message, "Inner stroke 0.350 mm >= contour 0.250 mm");
    EXPECT_EQ(result.findings[0].advice,
              "Verify boundary vs inner object/hatch; adjust CTB or layer only after inspection");
    // The inner stroke comes first and the contour second, although the contour was added earlier
    // and has the lower id.
    EXPECT_EQ(result.findings[0].firstEntityId, 2u);
    EXPECT_EQ(result.findings[0].secondEntityId, 1u);
  }
}

TEST(PlotPreflightReviewTest, ContoursThatHoldNoStroke) {
  const PlotPreflightOptions options = hundredUnitsPerMm();
  {
    // A stroke that touches the contour's edge is not inside it.
    std::vector<PlotPreflightStroke> strokes;
    std::vector<PlotPreflightContour> contours;
    addRectangle(1, 0.25, {0, 0}, {1000, 1000}, strokes, contours);
    // The end at x = 1000 lies on the right side of the rectangle. The stroke is heavier than the
    // contour, so nothing but this contact keeps it from being reported.
    strokes.push_back(stroke(2, {500, 500}, {1000, 500}, 0.35));
    EXPECT_TRUE(review(strokes, options, contours).findings.empty());
  }
  {
    // A bow-tie is never a contour.
    std::vector<PlotPreflightStroke> strokes{stroke(1, {0, 0}, {1000, 1000}, 0.25),
                                             stroke(2, {100, 480}, {100, 520}, 0.35)};
    // The edge from 0,0 to 1000,1000 crosses the one from 1000,0 to 0,1000 at 500,500. The heavier
    // stroke at x = 100 lies within the left half of the figure, so it would be reported if the
    // crossing outline were accepted.
    std::vector<PlotPreflightContour> contours{{1, {{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}}};
    EXPECT_TRUE(review(strokes, options, contours).findings.empty());
  }
  {
    // 4,097 points stop the topology check.
    std::vector<PlotPreflightStroke> strokes;
    PlotPreflightContour circle{1, {}};
    for (int i = 0; i < 4097; ++i) {
      const double angle = 2 * M_PI * i / 4097;
      circle.points.push_back({1000 * std::cos(angle), 1000 * std::sin(angle)});
    }
    // A single edge of the circle is given as a stroke, which provides the contour's entity with a
    // width of 0.25 mm to compare with.
    strokes.push_back(stroke(1, circle.points[0], circle.points[1], 0.25));
    strokes.push_back(stroke(2, {-100, -100}, {100, 100}, 0.35));
    // Stroke 2 is heavier and lies well within the radius of 1000, yet it is not reported. The
    // contour is left out and the review says so, so an empty list is not taken for a full check.
    const PlotPreflightReview result = review(strokes, options, {circle});
    EXPECT_TRUE(result.findings.empty());
    EXPECT_TRUE(result.incomplete);
    EXPECT_EQ(result.reason, "Some contours exceeded topology scan limit");
  }
}

TEST(PlotPreflightReviewTest, Budgets) {
  PlotPreflightOptions options = hundredUnitsPerMm();
  // Three strokes form three pairs. The pair that exceeds the budget is still counted before the
  // work stops, so a limit of 1 ends with 2 pairs compared. The incomplete flag is set without a
  // reason.
  options.maxComparisons = 1;
  const PlotPreflightReview compared =
      review({stroke(1, {0, 0}, {1000, 0}, 0.25), stroke(2, {0, 10}, {1000, 10}, 0.25),
              stroke(3, {0, 20}, {1000, 20}, 0.25)},
             options);
  EXPECT_EQ(compared.pairsCompared, 2u);
  EXPECT_TRUE(compared.incomplete);
  EXPECT_EQ(compared.reason, "");

  options = hundredUnitsPerMm();
  // Either layer name would bring a width finding at 0.25 mm. The strokes are 5000 units, or 50
  // mm, apart and cannot merge, so the limit cuts the second layer finding.
  options.maxFindings = 1;
  const PlotPreflightReview full = review({stroke(1, {0, 0}, {1000, 0}, 0.25, "A-WALL"),
                                           stroke(2, {0, 5000}, {1000, 5000}, 0.25, "B-WALL")},
                                          options);
  EXPECT_EQ(full.findings.size(), 1u);
  EXPECT_TRUE(full.incomplete);
  EXPECT_EQ(full.reason, "");

  options = hundredUnitsPerMm();
  // The rectangle and the diagonal match those that give an inner-stroke finding elsewhere. With
  // no candidates allowed, that finding is missing and the reason tells why.
  options.topologyCandidateBudget = 0;
  std::vector<PlotPreflightStroke> strokes;
  std::vector<PlotPreflightContour> contours;
  addRectangle(1, 0.25, {0, 0}, {1000, 1000}, strokes, contours);
  strokes.push_back(stroke(2, {400, 400}, {600, 600}, 0.35));
  const PlotPreflightReview topology = review(strokes, options, contours);
  EXPECT_TRUE(topology.findings.empty());
  EXPECT_EQ(topology.reason, "Topology candidate budget reached");
}

TEST(PlotPreflightReviewTest, UnusableOptionsGiveAnIncompleteReview) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With usable options this stroke would break the width rule of its layer, so the empty findings
  // below come from the refused options.
  const std::vector<PlotPreflightStroke> strokes{stroke(1, {0, 0}, {10, 0}, 0.25, "WALL")};
  // Each set of options starts from the defaults and has one value changed, so a refusal can be
  // traced to that value.
  const auto set = [](auto change) {
    PlotPreflightOptions options;
    change(options);
    return options;
  };
  // Refused are a scale that is zero or not a number, a negative tolerance, a parallel threshold
  // of 1.5, and budgets of zero. A zero budget is thus an error here and not a way to lift the
  // limit.
  const PlotPreflightOptions cases[] = {
      set([](PlotPreflightOptions& o) { o.unitsPerMm = 0; }),
      set([&](PlotPreflightOptions& o) { o.unitsPerMm = nan; }),
      set([](PlotPreflightOptions& o) { o.mergeToleranceMm = -1; }),
      set([](PlotPreflightOptions& o) { o.parallelThreshold = 1.5; }),
      set([](PlotPreflightOptions& o) { o.maxFindings = 0; }),
      set([](PlotPreflightOptions& o) { o.maxComparisons = 0; }),
  };
  for (const PlotPreflightOptions& options : cases) {
    const PlotPreflightReview result = review(strokes, options);
    EXPECT_TRUE(result.incomplete);
    EXPECT_TRUE(result.findings.empty());
    // A count of zero for a good stroke shows that the review stops before it gathers strokes.
    EXPECT_EQ(result.strokesInScope, 0u);
  }
}

TEST(PlotPreflightReviewTest, LayerRules) {
  const PlotPreflightOptions options = hundredUnitsPerMm();
  // A polyline of three strokes on a SECTION layer: one finding for the entity.
  const PlotPreflightReview wall = review({stroke(1, {0, 0}, {1000, 0}, 0.25, "A-WALL-EXT"),
                                           stroke(1, {1000, 0}, {1000, 1000}, 0.25, "A-WALL-EXT"),
                                           stroke(1, {1000, 1000}, {0, 1000}, 0.25, "A-WALL-EXT")},
                                          options);
  // Three strokes of one entity on one layer are reported once. The width of 0.25 mm is below the
  // rule's 0.3 mm, which is returned as the second value, while the advice names the recommended
  // 0.35 mm.
  ASSERT_EQ(wall.findings.size(), 1u);
  EXPECT_EQ(wall.findings[0].kind, kPreflightWidthOutsideRule);
  EXPECT_EQ(wall.findings[0].message, "Layer A-WALL-EXT (SECTION): CTB 0.250 mm");
  EXPECT_EQ(wall.findings[0].advice, "Review CTB for approx. 0.350 mm");
  EXPECT_EQ(wall.findings[0].secondValue, 0.3);

  // The lower-case name still matches the rule for centre lines. The width of 0.05 mm brings no
  // finding of its own, so the continuous flag alone decides: the same stroke with the flag off is
  // quiet.
  const PlotPreflightReview axis =
      review({stroke(1, {0, 0}, {1000, 0}, 0.05, "axis", true)}, options);
  ASSERT_EQ(axis.findings.size(), 1u);
  EXPECT_EQ(axis.findings[0].kind, kPreflightCenterPlotsContinuous);
  EXPECT_EQ(axis.findings[0].message, "Layer axis appears center/axis but plots Continuous");
  EXPECT_EQ(axis.findings[0].advice, "Use a CENTER linetype after checking drawing intent");
  EXPECT_TRUE(
      review({stroke(1, {0, 0}, {1000, 0}, 0.05, "axis", false)}, options).findings.empty());

  // WALL-HATCH matches SECTION first: 0.1 mm is too thin for it, fine for PATTERN.
  const PlotPreflightReview hatch =
      review({stroke(1, {0, 0}, {1000, 0}, 0.1, "WALL-HATCH")}, options);
  ASSERT_EQ(hatch.findings.size(), 1u);
  EXPECT_EQ(hatch.findings[0].message, "Layer WALL-HATCH (SECTION): CTB 0.100 mm");

  // A rule without a recommended width.
  std::vector<PlotPreflightRule> rules;
  // The rule has an upper limit of 0.1 mm and no recommended width. The 0.2 mm stroke exceeds it,
  // so the limit becomes the second value and the advice stays general.
  ASSERT_TRUE(parsePlotPreflightRules(
      "{\"version\":1,\"rules\":[{\"name\":\"N\",\"keywords\":[\"x\"],\"max_mm\":0.1}]}", rules));
  const std::vector<PlotPreflightStroke> thick{stroke(1, {0, 0}, {1000, 0}, 0.2, "x")};
  const PlotPreflightReview custom = buildPlotPreflightReview(thick, {}, options, rules);
  ASSERT_EQ(custom.findings.size(), 1u);
  EXPECT_EQ(custom.findings[0].advice, "Review office CTB rules");
  EXPECT_EQ(custom.findings[0].secondValue, 0.1);
  // An empty list of rules means no layer check; it does not bring back the defaults.
  EXPECT_TRUE(buildPlotPreflightReview(thick, {}, options, {}).findings.empty());
}

TEST(PlotPreflightReviewTest, ScopeAndSkippedStrokes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PlotPreflightOptions options = hundredUnitsPerMm();
  const std::vector<PlotPreflightStroke> strokes{
      stroke(1, {0, 0}, {1000, 0}, 12.0, "WALL"),      // skipped: too wide
      stroke(2, {0, 0}, {nan, 0}, 0.25),               // skipped: not finite
      stroke(3, {0, 0}, {1e-13, 0}, 0.25),             // skipped: too short
      stroke(4, {-500, 10}, {500, 10}, 0.25, "WALL"),  // half inside the window
      stroke(5, {5000, 5000}, {6000, 5000}, 0.25),     // outside the window
  };
  // Skipped strokes are those that cannot be judged, and they are counted apart from the scope.
  // Without a window, strokes 4 and 5 are both in scope.
  EXPECT_EQ(review(strokes, options).strokesSkipped, 3u);
  EXPECT_EQ(review(strokes, options).strokesInScope, 2u);
  options.hasWindow = true;
  options.window = Aabb2{0, 0, 1000, 1000};
  // The skipped count is still 3, so a stroke outside the window is left out without being called
  // skipped. Stroke 4 is cut to the window: its x range of -500 to 500 becomes 0 to 500, and the
  // layer finding carries the cut segment.
  const PlotPreflightReview windowed = review(strokes, options);
  EXPECT_EQ(windowed.strokesSkipped, 3u);
  EXPECT_EQ(windowed.strokesInScope, 1u);
  ASSERT_EQ(windowed.findings.size(), 1u);
  EXPECT_EQ(windowed.findings[0].segmentStart, Vec2(0, 10));
  EXPECT_EQ(windowed.findings[0].segmentEnd, Vec2(500, 10));
  // The window is still switched on, so an empty one lets no stroke in; it does not mean the whole
  // drawing.
  options.window = Aabb2::empty();
  EXPECT_EQ(review(strokes, options).strokesInScope, 0u);
}

TEST(PlotPreflightReviewTest, PointStrictlyInsidePolygon) {
  const std::vector<Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // Edges and corners count as outside, and so does a point within a small tolerance of an edge:
  // 1e-8 above the bottom is refused, while 0.01 away from two sides is accepted.
  const struct {
    Vec2 point;
    bool inside;
  } cases[] = {{{5, 5}, true},   {{0, 5}, false},  {{10, 10}, false},   {{5, 1e-8}, false},
               {{11, 5}, false}, {{5, -1}, false}, {{9.99, 0.01}, true}};
  for (const auto& c : cases)
    EXPECT_EQ(isPointStrictlyInsidePolygon(c.point, square), c.inside)
        << c.point.x << "," << c.point.y;
  // No points, or three of which two coincide, enclose no area, so nothing can be inside. The
  // result is false and not a failure.
  EXPECT_FALSE(isPointStrictlyInsidePolygon({0, 0}, {}));
  EXPECT_FALSE(isPointStrictlyInsidePolygon({5, 5}, std::vector<Vec2>{{0, 0}, {0, 0}, {10, 10}}));
}

TEST(PlotPreflightReviewTest, FixedThreeDecimals) {
  // Missing digits are filled with zeros and further ones are rounded, not cut off: 12.3456 gives
  // 12.346.
  EXPECT_EQ(formatFixed3(0.35), "0.350");
  EXPECT_EQ(formatFixed3(0.0), "0.000");
  EXPECT_EQ(formatFixed3(12.3456), "12.346");
}

}  // namespace
}  // namespace kv
