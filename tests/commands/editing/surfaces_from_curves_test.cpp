// PLANARSRF, EDGESRF and HATCHGENERATEBOUNDARY.
#include "commands/editing/surfaces_from_curves.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "document/document.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addLine;
using test::addPolyline;

// Builds surfaces from closed polylines and from chained lines, then goes the other way and turns
// a surface's loops into closed polylines. The two nested squares here serve as input and as
// expected loops for the planar and hatch tests. Results are read back through the document's
// store by the returned ids, and the source entities stay in the drawing next to what was made
// from them. Input that gives no surface yields an empty optional.
const std::vector<Vec2> kOuter = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::vector<Vec2> kInner = {{3, 3}, {7, 3}, {7, 7}, {3, 7}};

TEST(MakePlanarSurface, LoopsInSelectionOrder) {
  Document doc;
  const std::uint64_t outer = addPolyline(doc.store, kOuter, true, test::styleWithColor(6));
  const std::uint64_t inner = addPolyline(doc.store, kInner, true, test::styleWithColor(2));
  const std::uint64_t open = addPolyline(doc.store, kOuter, false);
  const std::uint64_t line = addLine(doc.store, {0, 0}, {1, 1});
  struct Case {
    std::vector<std::uint64_t> ids;
    std::vector<std::vector<Vec2>> loops;  // empty: nothing made
    std::uint32_t color;
  };
  // Loops follow the selection, not the nesting: with the inner square first, it becomes the first
  // loop and its color 2 is used. Lines and open polylines are passed over and cause a refusal
  // only when no closed loop is left.
  const Case cases[] = {
      {{outer}, {kOuter}, 6},
      {{line, outer, inner}, {kOuter, kInner}, 6},
      {{inner, outer}, {kInner, kOuter}, 2},
      {{line, open}, {}, 0},
  };
  for (const Case& c : cases) {
    // The document is shared and surfaces from earlier rows stay in it, so each row needs its own
    // snapshot.
    const test::StoreSnapshot before = test::snapshot(doc.store);
    const std::optional<std::uint64_t> surface = makePlanarSurface(doc, c.ids);
    if (c.loops.empty()) {
      EXPECT_FALSE(surface);
      test::expectUnchanged(doc.store, before);
      continue;
    }
    ASSERT_TRUE(surface);
    const std::vector<std::vector<Vec2>> loops = doc.store.surfaceLoops(*surface);
    ASSERT_EQ(loops.size(), c.loops.size());
    for (std::size_t i = 0; i < loops.size(); ++i)
      test::expectPoints(loops[i], c.loops[i]);
    EXPECT_EQ(doc.store.entityStyle(*surface)->color, c.color);
    // The hatch color is the same in each row that makes a surface, whatever color the entity
    // style took from the first loop.
    EXPECT_EQ(doc.store.findSurfaceHatch(*surface)->color, 0xD8DED9u);
  }
  EXPECT_TRUE(doc.store.containsEntity(outer));
}

TEST(MakeEdgeSurface, EdgesChainedIntoOneLoop) {
  const std::pair<Vec2, Vec2> bottom{{0, 0}, {10, 0}};
  const std::pair<Vec2, Vec2> right{{10, 0}, {10, 10}};
  // This edge and the next are drawn against the direction of the loop, so chaining them has to
  // swap their ends.
  const std::pair<Vec2, Vec2> top{{0, 10}, {10, 10}};
  const std::pair<Vec2, Vec2> left{{0, 0}, {0, 10}};
  struct Case {
    const char* name;
    std::vector<std::pair<Vec2, Vec2>> edges;
    std::vector<Vec2> loop;  // empty: refused
  };
  std::vector<std::pair<Vec2, Vec2>> nine(9, bottom);
  // The loop begins at the start of the first edge and lists each corner once, without repeating
  // the first at the end. In the last row the chain comes back to (0, 1e-5) instead of (0, 0), ten
  // times the 1e-6 tolerance passed below.
  const Case cases[] = {
      {"square", {bottom, right, top, left}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"from the right", {right, top, left, bottom}, {{10, 0}, {10, 10}, {0, 10}, {0, 0}}},
      {"one edge", {bottom}, {}},
      {"nine edges", nine, {}},
      {"open U", {left, bottom, right}, {}},
      {"last gap 1e-5", {bottom, right, top, {{0, 1e-5}, {0, 10}}}, {}},
  };
  for (const Case& c : cases) {
    Document doc;
    std::vector<std::uint64_t> ids;
    for (const auto& [a, b] : c.edges)
      ids.push_back(addLine(doc.store, a, b));
    const test::StoreSnapshot before = test::snapshot(doc.store);
    const std::optional<std::uint64_t> surface = makeEdgeSurface(doc, ids, 1e-6);
    if (c.loop.empty()) {
      EXPECT_FALSE(surface) << c.name;
      test::expectUnchanged(doc.store, before);
      continue;
    }
    ASSERT_TRUE(surface) << c.name;
    const std::vector<std::vector<Vec2>> loops = doc.store.surfaceLoops(*surface);
    ASSERT_EQ(loops.size(), 1u);
    test::expectPoints(loops[0], c.loop);
    // One entity more than the edges: the surface is added and the lines are kept.
    EXPECT_EQ(test::liveIds(doc.store).size(), ids.size() + 1) << c.name;
  }
}

TEST(MakeEdgeSurface, RefusesRays) {
  Document doc;
  // The ray begins where the line ends, so the two do join, but a ray has no far end that could
  // close the loop.
  const std::uint64_t ids[] = {addLine(doc.store, {0, 0}, {10, 0}),
                               test::addRay(doc.store, {10, 0}, {-1, 0})};
  EXPECT_FALSE(makeEdgeSurface(doc, ids, 1e-6));
}

TEST(GenerateHatchBoundary, OneClosedPolylinePerLoop) {
  Document doc;
  const std::uint64_t surface =
      doc.store.addSurface({kOuter, kInner}, test::styleWithColor(11), {});
  const std::vector<std::uint64_t> ids = generateHatchBoundary(doc, surface);
  ASSERT_EQ(ids.size(), 2u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const PathRecord path = *doc.store.findPath(ids[i]);
    EXPECT_TRUE(path.closed);
    // The new polylines hold plain points and no vertex records, which is why the shape is read
    // through copyPathPoints.
    EXPECT_TRUE(path.vertices.empty());
    EXPECT_EQ(path.style.color, 11u);
    test::expectPoints(doc.store.copyPathPoints(ids[i]), i == 0 ? kOuter : kInner);
  }
  const std::uint64_t line = addLine(doc.store, {0, 0}, {1, 1});
  EXPECT_TRUE(generateHatchBoundary(doc, line).empty());

  // Two loops need two ids, so the call fails before the boundary is complete and must leave no
  // polyline behind.
  test::leaveOneId(doc.store);
  const std::vector<std::uint64_t> live = test::liveIds(doc.store);
  EXPECT_THROW(generateHatchBoundary(doc, surface), std::overflow_error);
  EXPECT_EQ(test::liveIds(doc.store), live);
}

}  // namespace
}  // namespace kv
