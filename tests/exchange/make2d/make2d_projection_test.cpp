// The Make2D core: occluded intervals, the split of edges, placement, output layers, the
// commit with its rollback, and the occluder tree against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "exchange/make2d/make2d_projection.h"
#include "tests/exchange/make2d/make2d_lines.h"

namespace kv {
namespace {

using test::Make2DLine;
using test::selectedMake2DLines;

// Runs the projection on hand-made edges and triangles and reads the result back as the lines left
// selected in the document. In an empty document the drawing is moved so that its lower left
// corner is at the origin, which is why expected coordinates differ from the input. Further tests
// cover placement beside content, the rollback after a failure and the view table. The last two
// compare the occluder tree and the edge splitting with a plain loop over the occluders, on random
// scenes.
constexpr double kProjectionTol = 1e-9;

// Direction matters here: a line with its ends swapped fails, so the tests also fix that pieces
// run from the edge's start to its end.
void expectLine(const Make2DLine& line, Vec2 a, Vec2 b, const std::string& layer) {
  EXPECT_NEAR(line.a.x, a.x, kProjectionTol);
  EXPECT_NEAR(line.a.y, a.y, kProjectionTol);
  EXPECT_NEAR(line.b.x, b.x, kProjectionTol);
  EXPECT_NEAR(line.b.y, b.y, kProjectionTol);
  EXPECT_EQ(line.layer, layer);
}

// A right triangle at constant depth with its slant on x + y = 4. At y = 1, where most edges below
// run, it covers x from 0 to 3.
std::vector<Make2DOccluder> triangleAt(double depth) {
  std::vector<Make2DOccluder> occluders;
  appendOccluder(occluders, {0, 0, depth}, {4, 0, depth}, {0, 4, depth});
  return occluders;
}

// The defaults leave report and error null, so tests that pass neither also cover a call without
// outputs.
bool projectEdges(Document& document, const std::vector<Make2DEdge>& edges,
                  const std::vector<Make2DOccluder>& occluders, Make2DOptions options = {},
                  Make2DReport* report = nullptr, std::string* error = nullptr) {
  return computeMake2D(document, edges, occluders, options, Make2DReport{}, report, error);
}

TEST(Make2DCore, EdgeBehindTriangleGivesVisibleHiddenVisible) {
  Document document;
  Make2DReport report;
  // Old text in the error string must be cleared by a successful run.
  std::string error = "stale";
  ASSERT_TRUE(
      projectEdges(document, {{{-2, 1, 0}, {6, 1, 0}}}, triangleAt(5), {}, &report, &error));
  EXPECT_TRUE(error.empty());
  const auto lines = selectedMake2DLines(document);
  ASSERT_EQ(lines.size(), 3u);
  // Larger depth is nearer the viewer, so the triangle at 5 covers the edge at 0 for x from 0 to
  // 3. The drawing is shifted by 2 in x and -1 in y, which puts the cuts at 2 and 5.
  expectLine(lines[0], {0, 0}, {2, 0}, "MAKE2D_VISIBLE");
  expectLine(lines[1], {2, 0}, {5, 0}, "MAKE2D_HIDDEN");
  expectLine(lines[2], {5, 0}, {8, 0}, "MAKE2D_VISIBLE");
  // Source edges count the input, while visible and hidden count pieces: one edge has become two
  // visible pieces and one hidden.
  EXPECT_EQ(report.sourceEdges, 1u);
  EXPECT_EQ(report.visibleEdges, 2u);
  EXPECT_EQ(report.hiddenEdges, 1u);
  EXPECT_NEAR(report.bounds.maxX, 8.0, kProjectionTol);

  Document withoutHidden;
  Make2DOptions options;
  options.includeHidden = false;
  ASSERT_TRUE(projectEdges(withoutHidden, {{{-2, 1, 0}, {6, 1, 0}}}, triangleAt(5), options));
  const auto visible = selectedMake2DLines(withoutHidden);
  ASSERT_EQ(visible.size(), 2u);
  // Without hidden pieces the gap from 2 to 5 stays open. The visible pieces are neither joined
  // nor moved, and the hidden layer is not created.
  expectLine(visible[0], {0, 0}, {2, 0}, "MAKE2D_VISIBLE");
  expectLine(visible[1], {5, 0}, {8, 0}, "MAKE2D_VISIBLE");
  EXPECT_FALSE(withoutHidden.layers.findIdByName("MAKE2D_HIDDEN"));
}

TEST(Make2DCore, PiercingEdgeIsCutWherePlaneIsCrossed) {
  Document document;
  // The edge climbs from depth 0 to 10 over 8 units of x, so it reaches the triangle's depth of 5
  // at x = 2. From there on it lies in front, and the hidden part ends at 2 instead of 3, which is
  // 4 after the shift.
  ASSERT_TRUE(projectEdges(document, {{{-2, 1, 0}, {6, 1, 10}}}, triangleAt(5)));
  const auto lines = selectedMake2DLines(document);
  ASSERT_EQ(lines.size(), 3u);
  expectLine(lines[0], {0, 0}, {2, 0}, "MAKE2D_VISIBLE");
  expectLine(lines[1], {2, 0}, {4, 0}, "MAKE2D_HIDDEN");
  expectLine(lines[2], {4, 0}, {8, 0}, "MAKE2D_VISIBLE");
}

TEST(Make2DCore, EdgeOnTheTriangleItBordersStaysVisible) {
  Document document;
  // The edge has the same depth as the triangle and runs along its side. A triangle must not hide
  // its own border, or the outline of every solid would break up; the edge also stays in one
  // piece.
  ASSERT_TRUE(projectEdges(document, {{{0, 0, 5}, {4, 0, 5}}}, triangleAt(5)));
  const auto lines = selectedMake2DLines(document);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].layer, "MAKE2D_VISIBLE");
}

TEST(Make2DCore, OverlappingOccludersGiveAdjacentHiddenPieces) {
  // At y = 0 the first triangle spans x 2.5 to 5, the second x 4 to 8... cut to 6 by its slant.
  std::vector<Make2DOccluder> occluders;
  appendOccluder(occluders, {2.5, -1, 5}, {7.5, -1, 5}, {2.5, 1, 5});
  appendOccluder(occluders, {4, -1, 5}, {8, -1, 5}, {4, 1, 5});
  Document document;
  ASSERT_TRUE(projectEdges(document, {{{0, 0, 0}, {10, 0, 0}}}, occluders));
  const auto lines = selectedMake2DLines(document);
  ASSERT_EQ(lines.size(), 4u);
  expectLine(lines[0], {0, 0}, {2.5, 0}, "MAKE2D_VISIBLE");
  // The covered ranges are 2.5 to 5 and 4 to 6. The second hidden piece starts at 5, where the
  // first ends, so the overlap is drawn once, yet the two pieces are not joined into one.
  expectLine(lines[1], {2.5, 0}, {5, 0}, "MAKE2D_HIDDEN");
  expectLine(lines[2], {5, 0}, {6, 0}, "MAKE2D_HIDDEN");
  expectLine(lines[3], {6, 0}, {10, 0}, "MAKE2D_VISIBLE");
}

TEST(Make2DCore, CoincidentEdgesAreNeverMerged) {
  Document document;
  // The same edge given twice produces two lines on top of each other. The selection tests rely on
  // this when a wall is seen from above.
  ASSERT_TRUE(projectEdges(document, {{{0, 0, 0}, {3, 0, 0}}, {{0, 0, 0}, {3, 0, 0}}}, {}));
  const auto lines = selectedMake2DLines(document);
  ASSERT_EQ(lines.size(), 2u);
  expectLine(lines[0], {0, 0}, {3, 0}, "MAKE2D_VISIBLE");
  expectLine(lines[1], {0, 0}, {3, 0}, "MAKE2D_VISIBLE");
}

TEST(Make2DCore, FailuresLeaveTheDocumentUnchanged) {
  struct Case {
    const char* name;
    std::vector<Make2DEdge> edges;
    std::vector<Make2DOccluder> occluders;
    bool includeHidden;
    const char* message;
  };
  // The end-on edge differs in depth alone and projects to a point. In the last case the edge from
  // (1, 1) to (2, 1) lies wholly behind the triangle, as 2 + 1 is below 4, so with hidden pieces
  // left out nothing remains to commit.
  const Case cases[] = {
      {"no edges", {}, {}, true, "MAKE2D: source has no projectable edges."},
      {"end-on edge", {{{1, 1, 0}, {1, 1, 9}}}, {}, true, "MAKE2D: projection produced no edges."},
      {"only hidden pieces",
       {{{1, 1, 0}, {2, 1, 0}}},
       triangleAt(5),
       false,
       "MAKE2D: failed to commit projected entities."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    const std::size_t layers = document.layers.records().size();
    Make2DOptions options;
    options.includeHidden = c.includeHidden;
    Make2DReport report;
    // An arbitrary marker that shows whether a failed call has written to the caller's report.
    report.sourceObjects = 77;
    std::string error;
    EXPECT_FALSE(projectEdges(document, c.edges, c.occluders, options, &report, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(report.sourceObjects, 77u);
    EXPECT_TRUE(document.store.entityIds().empty());
    EXPECT_EQ(document.layers.records().size(), layers);
  }
}

TEST(Make2DCore, RefusedLineRollsBackLinesLayersSelectionAndCurrentLayer) {
  Document document;
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  // This line is added while ids are still plentiful. It is the one entity that has to survive the
  // rollback.
  const std::uint64_t existing = document.store.addLine(a, b, document.defaultEntityStyle());
  // A layer made for this test is set as current, so a rollback that merely fell back to some
  // default layer would be noticed.
  const std::uint32_t current = *document.layers.ensureLayer("WORK");
  ASSERT_TRUE(document.layers.setCurrentLayer(current));
  document.setEntitySelection({existing});
  // Two ids are left: the third line runs out of them.
  document.store.nextEntityId = UINT64_MAX - 2;
  const std::vector<Make2DEdge> edges = {
      {{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}, {{0, 2, 0}, {1, 2, 0}}};
  std::string error;
  // The failure comes in the middle of the commit, after two lines have been stored. They have to
  // be removed again, together with the output layers.
  EXPECT_FALSE(projectEdges(document, edges, {}, {}, nullptr, &error));
  EXPECT_EQ(error, "MAKE2D: failed to commit projected entities.");
  EXPECT_EQ(document.store.entityIds().size(), 1u);
  EXPECT_FALSE(document.layers.findIdByName("MAKE2D_VISIBLE"));
  EXPECT_FALSE(document.layers.findIdByName("MAKE2D_HIDDEN"));
  EXPECT_EQ(document.layers.currentLayerId(), current);
  EXPECT_EQ(document.selectedEntities, std::vector<std::uint64_t>{existing});
}

TEST(Make2DCore, HiddenLayerStyleOnlyWhenCreated) {
  Document created;
  ASSERT_TRUE(projectEdges(created, {{{-2, 1, 0}, {6, 1, 0}}}, triangleAt(5)));
  const LayerRecord* hidden =
      created.layers.findById(*created.layers.findIdByName("MAKE2D_HIDDEN"));
  // A layer that the projection creates itself gets its own linetype and grey.
  EXPECT_EQ(hidden->linetype, "Hidden");
  EXPECT_EQ(hidden->color, 0x808080u);
  const LayerRecord* visible =
      created.layers.findById(*created.layers.findIdByName("MAKE2D_VISIBLE"));
  EXPECT_EQ(visible->linetype, "Continuous");

  Document existing;
  // The layer exists beforehand with values unlike those of a created one. The projection must use
  // it as it is, so a user's colour and linetype are not overwritten.
  const std::uint32_t id = *existing.layers.ensureLayer("MAKE2D_HIDDEN");
  existing.layers.setLayerColor(id, 0x123456);
  existing.layers.setLayerLinetype(id, "DASHED");
  ASSERT_TRUE(projectEdges(existing, {{{-2, 1, 0}, {6, 1, 0}}}, triangleAt(5)));
  EXPECT_EQ(existing.layers.findById(id)->color, 0x123456u);
  EXPECT_EQ(existing.layers.findById(id)->linetype, "DASHED");
}

TEST(Make2DCore, LinesCarryByLayerStyle) {
  Document document;
  ASSERT_TRUE(projectEdges(document, {{{0, 0, 0}, {3, 0, 0}}}, {}));
  const EntityStyle* style = document.store.entityStyle(document.selectedEntities.front());
  EXPECT_EQ(style->color, 0xFFFFFFu);
  // The flags are compared as a whole, so no bit beyond the two by-layer ones may be set.
  EXPECT_EQ(style->flags, kStyleColorByLayer | kStyleLinetypeByLayer);
  EXPECT_EQ(style->linetypeScale, 1.0f);
}

TEST(Make2DCore, PlacedBesideContentWithSpacingOrAutomaticGap) {
  struct Case {
    double spacing;
    double expectedMinX;
  };
  // Content spans x 0..100, y 20..30; the edges span 10 by 2, so the automatic gap is 10.
  const Case cases[] = {{0.0, 110.0}, {-1.0, 110.0}, {25.0, 125.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    Document document;
    Vec2 a{0, 20};
    Vec2 b{100, 30};
    document.store.addLine(a, b, document.defaultEntityStyle());
    Make2DOptions options;
    options.spacing = c.spacing;
    Make2DReport report;
    ASSERT_TRUE(projectEdges(document, {{{5, 7, 0}, {15, 9, 0}}}, {}, options, &report));
    EXPECT_NEAR(report.bounds.minX, c.expectedMinX, kProjectionTol);
    // The lower edges are lined up: the projected edges start at y = 7 and are moved to 20, the
    // bottom of the content.
    EXPECT_NEAR(report.bounds.minY, 20.0, kProjectionTol);
  }
}

TEST(Make2DViews, TableAndUnknownCodesAreIsometric) {
  // Three different components, so that a swapped axis or a wrong sign changes the result.
  const Vec3 p{1, 2, 3};
  struct Case {
    std::uint32_t view;
    Vec3 screen;
    Vec3 direction;
  };
  // The third screen component is depth. View 2, for example, turns (1, 2, 3) into x, z and -y, so
  // points with smaller y are nearer, in agreement with its direction (0, -1, 0).
  const Case cases[] = {
      {1, {1, 2, 3}, {0, 0, 1}},    {2, {1, 3, -2}, {0, -1, 0}}, {3, {2, 3, 1}, {1, 0, 0}},
      {4, {-2, 3, -1}, {-1, 0, 0}}, {5, {-1, 3, 2}, {0, 1, 0}},  {6, {1, -2, -3}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    EXPECT_EQ(make2dViewTransform(p, c.view), c.screen);
    EXPECT_EQ(make2dViewDirection(c.view), c.direction);
  }
  for (const std::uint32_t view : {0u, 7u, 1000u}) {
    const Vec3 iso = make2dViewTransform(p, view);
    // The factors are 1/sqrt(2), 1/sqrt(6) and 1/sqrt(3). For (1, 2, 3) the multipliers match x +
    // y = 3, -x + y + 2z = 7 and x - y + z = 2.
    EXPECT_NEAR(iso.x, 3 * 0.7071067811865476, 1e-15);
    EXPECT_NEAR(iso.y, 7 * 0.408248290463863, 1e-15);
    EXPECT_NEAR(iso.z, 2 * 0.5773502691896257, 1e-15);
    EXPECT_EQ(make2dViewDirection(view), make2dViewDirection(0));
  }
  // Depth grows toward the viewer: a point moved along the view direction comes nearer.
  for (std::uint32_t view = 0; view <= 6; ++view) {
    const Vec3 d = make2dViewDirection(view);
    // A depth of exactly 1 also means that the direction has unit length and that depth is
    // measured along it.
    EXPECT_NEAR(make2dViewTransform(d, view).z, 1.0, 1e-12);
  }
  EXPECT_EQ(make2dViewFromWord("isometric"), 0u);
  EXPECT_EQ(make2dViewFromWord("Bottom"), 6u);
  // Words match in any letter case, but an unknown word gives no view, unlike an unknown code,
  // which falls back to isometric.
  EXPECT_FALSE(make2dViewFromWord("SIDE"));
}

// The tree hands over exactly the occluders whose bounds meet the box, whatever its shape.
TEST(Make2DOccluderTree, VisitsTheSameOccludersAsBruteForce) {
  // A fixed seed makes a failure repeatable with the same standard library; the distributions may
  // give other values with another one.
  std::mt19937_64 random(87);
  std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
  std::uniform_real_distribution<double> size(0.1, 15.0);
  for (int scene = 0; scene < 5; ++scene) {
    SCOPED_TRACE(scene);
    std::vector<Make2DOccluder> occluders;
    // The scenes hold 50, 450, 850, 1250 and 1650 triangles, so trees of different depth are
    // tested.
    const int count = 50 + scene * 400;
    for (int i = 0; i < count; ++i) {
      const double x = coordinate(random);
      const double y = coordinate(random);
      appendOccluder(occluders, {x, y, coordinate(random)},
                     {x + size(random), y, coordinate(random)},
                     {x, y + size(random), coordinate(random)});
    }
    // The tree is compared by the addresses of the elements in this vector, so the vector must not
    // grow or be reordered once the tree is built.
    const Make2DOccluderTree tree(occluders);
    for (int q = 0; q < 200; ++q) {
      const double x0 = coordinate(random);
      const double y0 = coordinate(random);
      const double x1 = x0 + size(random) * 3;
      const double y1 = y0 + size(random);
      std::vector<const Make2DOccluder*> visited;
      tree.query(x0, y0, x1, y1, [&](const Make2DOccluder& o) { visited.push_back(&o); });
      std::vector<const Make2DOccluder*> expected;
      for (const Make2DOccluder& o : occluders) {
        // The comparisons include equality: an occluder that just touches the box counts as met.
        if (o.minX <= x1 && x0 <= o.maxX && o.minY <= y1 && y0 <= o.maxY) expected.push_back(&o);
      }
      // The expected list is already in address order, because the loop walks the vector forward.
      // Duplicates are kept, so a tree that visits an occluder twice fails.
      std::sort(visited.begin(), visited.end());
      ASSERT_EQ(visited, expected);
    }
    int inverted = 0;
    // The box has its left side at 1 and its right side at 0. A triangle that spans both would
    // still pass the overlap comparisons above, so the tree has to turn such a box away itself. A
    // NaN bound must find nothing either.
    tree.query(1, 0, 0, 1, [&](const Make2DOccluder&) { ++inverted; });
    tree.query(0, NAN, 1, 1, [&](const Make2DOccluder&) { ++inverted; });
    EXPECT_EQ(inverted, 0);
  }
}

// Split edges: hidden parameter length through the tree equals the cover of all intervals.
TEST(Make2DOccluderTree, SplitMatchesEveryOccluderTestedOnRandomScenes) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(0.0, 50.0);
  std::uniform_real_distribution<double> size(1.0, 10.0);
  std::vector<Make2DOccluder> occluders;
  for (int i = 0; i < 300; ++i) {
    const double x = coordinate(random);
    const double y = coordinate(random);
    const double z = coordinate(random);
    appendOccluder(occluders, {x, y, z}, {x + size(random), y, z + 1}, {x, y + size(random), z});
  }
  const Make2DOccluderTree tree(occluders);
  for (int e = 0; e < 300; ++e) {
    const Make2DEdge edge{{coordinate(random), coordinate(random), coordinate(random)},
                          {coordinate(random), coordinate(random), coordinate(random)}};
    std::vector<Make2DInterval> intervals;
    // The reference result asks about every occluder without the tree, with the same tolerance
    // that the split gets below.
    for (const Make2DOccluder& o : occluders) {
      if (auto interval = occludedInterval(edge, o, 1e-10)) intervals.push_back(*interval);
    }
    // The sweep below needs the intervals ordered by their start.
    std::sort(intervals.begin(), intervals.end(),
              [](auto& a, auto& b) { return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi); });
    double cover = 0.0;
    double reach = 0.0;
    for (const Make2DInterval& i : intervals) {
      // Adds just the part beyond what is already covered. Intervals 0.2 to 0.5 and 0.4 to 0.7 add
      // 0.3 and 0.2, giving 0.5; one that lies inside an earlier interval adds nothing.
      if (i.hi > reach) {
        cover += i.hi - std::max(i.lo, reach);
        reach = i.hi;
      }
    }
    std::vector<Make2DSegment> segments;
    splitEdgeByOcclusion(edge, tree, 1e-10, segments);
    // Length as seen in the drawing, so depth is left out.
    const double length = std::hypot(edge.end.x - edge.start.x, edge.end.y - edge.start.y);
    double hidden = 0.0;
    double total = 0.0;
    for (const Make2DSegment& s : segments) {
      const double l = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
      total += l;
      if (s.hidden) hidden += l;
    }
    // The pieces must add up to the whole edge, which would show a lost or doubled piece even
    // where the hidden part is right.
    EXPECT_NEAR(total, length, 1e-6);
    // The cover is a fraction of the edge, so it is multiplied by the length before the
    // comparison.
    EXPECT_NEAR(hidden, cover * length, 1e-6);
  }
}

}  // namespace
}  // namespace kv
