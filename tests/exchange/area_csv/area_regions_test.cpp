// The closed regions of a layer: closed paths and surfaces, loops stitched from linework, the
// snapping tolerance, the refusals (branched graphs, self-intersecting rings, hidden layers) and
// the order of the rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/document.h"
#include "exchange/area_csv/area_regions.h"

namespace kv {
namespace {

// Collects the closed regions of one layer and checks which shapes count, which id and area they
// get and in what order they are listed. LayerDrawing draws lines and paths on the Walls layer,
// and its regions method runs collectClosedRegions for that layer with the other options at their
// defaults. Closed paths stand as regions by themselves, while lines and open paths are joined end
// to end into loops. The last test takes the vertex snapping alone, where the order of the calls
// decides the index each point gets.
struct LayerDrawing {
  LayerDrawing() { walls = *document.layers.ensureLayer("Walls"); }

  // Starts from the document's default style and changes the layer, so the shapes differ from
  // ordinary ones in nothing else.
  EntityStyle style() const {
    EntityStyle style = document.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(walls);
    return style;
  }
  std::uint64_t line(Vec2 a, Vec2 b) { return document.store.addLine(a, b, style()); }
  // The closed flag alone decides whether the path is a region of its own; an open one supplies
  // its segments for stitching.
  std::uint64_t path(std::vector<Vec2> points, bool closed) {
    return document.store.addPath(points, closed, EntityKind::kPolyline, style());
  }
  // Collects anew on each call, so a test sees the layer's state at that moment, including a layer
  // just hidden or frozen.
  AreaReport regions() {
    AreaCsvOptions options;
    options.layerId = walls;
    return collectClosedRegions(document, options);
  }

  Document document;
  std::uint32_t walls = 0;
};

TEST(AreaRegions, ClosedPolylineIsOneRegionWithItsArea) {
  LayerDrawing drawing;
  const std::uint64_t id = drawing.path({{0, 0}, {1000, 0}, {1000, 2000}, {0, 2000}}, true);
  const AreaReport report = drawing.regions();
  ASSERT_EQ(report.regions.size(), 1u);
  EXPECT_EQ(report.regions[0].entityId, id);
  EXPECT_EQ(report.regions[0].layerId, drawing.walls);
  EXPECT_EQ(areaRegionTypeName(report.regions[0].typeCode), "POLYLINE");
  EXPECT_DOUBLE_EQ(report.regions[0].area, 2000000.0);
  EXPECT_DOUBLE_EQ(report.totalArea, 2000000.0);
  EXPECT_EQ(report.regions[0].sourceIds, std::vector<std::uint64_t>{id});
}

TEST(AreaRegions, FourLinesStitchIntoOneLoopNamedByTheSmallestId) {
  LayerDrawing drawing;
  // Drawn out of order and in mixed directions.
  const std::uint64_t c = drawing.line({10, 5}, {0, 5});
  const std::uint64_t a = drawing.line({0, 0}, {10, 0});
  const std::uint64_t d = drawing.line({0, 0}, {0, 5});
  const std::uint64_t b = drawing.line({10, 5}, {10, 0});
  const AreaReport report = drawing.regions();
  ASSERT_EQ(report.regions.size(), 1u);
  const AreaRegion& loop = report.regions[0];
  EXPECT_EQ(areaRegionTypeName(loop.typeCode), "STITCHED_LOOP");
  // The loop has no entity of its own, so it borrows the smallest id among its lines. That is c,
  // the first one drawn, and not the line at the origin.
  EXPECT_EQ(loop.entityId, std::min({a, b, c, d}));
  EXPECT_DOUBLE_EQ(loop.area, 50.0);
  EXPECT_EQ(loop.sourceIds.size(), 4u);
  // Each line is one segment and all four are used up by the loop, so no edge stays unmatched.
  EXPECT_EQ(report.segmentsAnalysed, 4u);
  EXPECT_EQ(report.unmatchedEdges, 0u);
}

TEST(AreaRegions, OpenPolylinesJoinWithLinesAndCountTheirSegments) {
  LayerDrawing drawing;
  const std::uint64_t path = drawing.path({{0, 0}, {4, 0}, {4, 4}}, false);
  drawing.line({4, 4}, {0, 4});
  drawing.line({0, 4}, {0, 0});
  const AreaReport report = drawing.regions();
  ASSERT_EQ(report.regions.size(), 1u);
  // The path was drawn before the two lines, so its id is the smallest and names the loop.
  EXPECT_EQ(report.regions[0].entityId, path);
  EXPECT_EQ(report.regions[0].sourceIds.size(), 3u);  // the path's two segments count once
  EXPECT_DOUBLE_EQ(report.regions[0].area, 16.0);
  // Segments and sources are counted differently: two path segments and two lines make four
  // segments, but they come from three entities.
  EXPECT_EQ(report.segmentsAnalysed, 4u);
}

TEST(AreaRegions, FigureOfEightThroughOneVertexIsBranchedAndUnmatched) {
  LayerDrawing drawing;
  // Two diamonds touch at (0, 0), where four edges meet. At such a vertex the way on is ambiguous,
  // so the whole connected graph is refused and not split into its two rings.
  for (const auto& [a, b] : std::vector<std::pair<Vec2, Vec2>>{{{0, 0}, {1, 1}},
                                                               {{1, 1}, {0, 2}},
                                                               {{0, 2}, {-1, 1}},
                                                               {{-1, 1}, {0, 0}},
                                                               {{0, 0}, {1, -1}},
                                                               {{1, -1}, {0, -2}},
                                                               {{0, -2}, {-1, -1}},
                                                               {{-1, -1}, {0, 0}}}) {
    drawing.line(a, b);
  }
  const AreaReport report = drawing.regions();
  EXPECT_TRUE(report.regions.empty());
  // All eight edges count as unmatched, including those that do not touch the shared vertex.
  EXPECT_EQ(report.unmatchedEdges, 8u);
}

TEST(AreaRegions, EndsJoinWithinTheToleranceOnly) {
  struct Case {
    double gap;
    std::size_t regions;
  };
  // The last line stops short of the origin by the gap. 0.00005 is within the default tolerance
  // and the ring closes; at 0.001 two loose ends remain and there is no region.
  for (const Case& test : {Case{0.00005, 1}, Case{0.001, 0}}) {
    LayerDrawing drawing;
    drawing.line({0, 0}, {10, 0});
    drawing.line({10, 0}, {10, 10});
    drawing.line({10, 10}, {0, 10});
    drawing.line({0, 10}, {0, test.gap});
    EXPECT_EQ(drawing.regions().regions.size(), test.regions) << test.gap;
  }
}

TEST(AreaRegions, SelfIntersectingRingsGiveNoRegion) {
  LayerDrawing drawing;
  // The sides from (0, 0) to (10, 10) and from (10, 0) to (0, 10) cross at (5, 5). The signed
  // areas of the two halves cancel, so a plain area sum would give 0.
  drawing.path({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true);  // a closed bow tie
  drawing.line({20, 0}, {30, 10});                           // the same as loose lines
  drawing.line({30, 10}, {30, 0});
  drawing.line({30, 0}, {20, 10});
  // Each corner of the loose bow tie joins exactly two lines, so the graph is a simple ring
  // without branches; it is the crossing that rules it out.
  drawing.line({20, 10}, {20, 0});
  const AreaReport report = drawing.regions();
  EXPECT_TRUE(report.regions.empty());
}

TEST(AreaRegions, RowsFollowTheEntityIdAcrossKinds) {
  LayerDrawing drawing;
  std::uint64_t loopFirst = 0;
  // The six lines share (100, 100) and their other ends lie apart, so they use up ids without
  // forming a loop.
  for (int i = 0; i < 6; ++i)
    drawing.line({100, 100}, {101, 100.0 + i});  // ids taken, unmatched
  loopFirst = drawing.line({0, 0}, {5, 0});
  drawing.line({5, 0}, {5, 5});
  // The closed path is drawn between the lines of the triangle, so its id lies between theirs.
  // Listing all closed paths before all stitched loops would put the two rows the wrong way round.
  const std::uint64_t closed = drawing.path({{10, 0}, {12, 0}, {12, 2}}, true);
  // The line that completes the loop has a higher id than the path, yet the loop sorts first,
  // since its row goes by the smallest id.
  drawing.line({5, 5}, {0, 0});
  const AreaReport report = drawing.regions();
  ASSERT_EQ(report.regions.size(), 2u);
  EXPECT_EQ(report.regions[0].entityId, loopFirst);
  EXPECT_EQ(report.regions[1].entityId, closed);
  EXPECT_LT(loopFirst, closed);
  // The stitched triangle has legs of 5 and an area of 12.5; the closed one has legs of 2 and an
  // area of 2.
  EXPECT_DOUBLE_EQ(report.totalArea, 12.5 + 2.0);
}

TEST(AreaRegions, HiddenOrFrozenLayersAndOtherLayersGiveNothing) {
  // Each turn builds a new drawing, so off and frozen are tested separately. The triangle itself
  // would be a valid region on a visible layer.
  for (const bool frozen : {false, true}) {
    LayerDrawing drawing;
    drawing.path({{0, 0}, {1, 0}, {1, 1}}, true);
    if (frozen) {
      drawing.document.layers.setLayerFrozen(drawing.walls, true);
    } else {
      drawing.document.layers.setLayerOn(drawing.walls, false);
    }
    EXPECT_TRUE(drawing.regions().regions.empty()) << frozen;
  }
  LayerDrawing other;
  // This path uses the default style unchanged, so it is not on Walls, the layer the options ask
  // for.
  other.document.store.addPath(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}}, true,
                               EntityKind::kPolyline, other.document.defaultEntityStyle());
  EXPECT_TRUE(other.regions().regions.empty());
}

TEST(GridVertexSnap, FindsTheFirstNearVertexAcrossCellsAndRefusesBadPoints) {
  GridVertexSnap snap(0.0001);
  // The value returned is the vertex's index in order of insertion, and it stays the same when
  // later points snap to it.
  EXPECT_EQ(snap.findOrAdd({0, 0}), 0u);
  EXPECT_EQ(snap.findOrAdd({0.00015, 0}), 1u);        // beyond the tolerance: new
  EXPECT_EQ(snap.findOrAdd({0.00007, 0}), 0u);        // near both: the left cells are scanned first
  // The distance to vertex 0 is about 0.000113 and to vertex 1 about 0.000106, both over 0.0001
  // although each axis differs by 0.00008 at most. A test per axis would have merged the point.
  EXPECT_EQ(snap.findOrAdd({0.00008, 0.00008}), 2u);  // within on each axis, not in distance
  // NaN, infinity and coordinates too large for a cell number return an empty result, so callers
  // must test it before using the index.
  EXPECT_FALSE(snap.findOrAdd({std::nan(""), 0}));
  EXPECT_FALSE(snap.findOrAdd({std::numeric_limits<double>::infinity(), 0}));
  EXPECT_FALSE(snap.findOrAdd({1e300, 0}));  // a cell beyond 2^61
  // Neither the snapped point nor the three refused ones added a vertex.
  EXPECT_EQ(snap.vertices().size(), 3u);
}

}  // namespace
}  // namespace kv
