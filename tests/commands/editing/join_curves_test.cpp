// JOIN: chains in any order and direction, closing loops, branches and refusals.
#include "commands/editing/join_curves.h"

#include <gtest/gtest.h>

#include <vector>

#include "commands/editing/curve_sampling.h"
#include "document/document.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addLine;

// Builds small stores of lines, polylines, rays and points, joins a list of ids, and checks the
// resulting path or the refusal. The first test covers the vertex reversal that lets a piece run
// the other way. The table test runs one fresh document per case and compares points, closedness,
// style and the ids left alive. Refused joins are checked against a snapshot taken before the
// call, so a partial edit of the store fails too.
TEST(ReversePolylineVertices, RunsTheSameSegmentsBackwards) {
  std::vector<PolylineVertex> vertices = {
      {{0, 0}, 0.5, 1, 2}, {{10, 0}, -0.25, 3, 4}, {{10, 10}, 0.7, 5, 6}};
  reversePolylineVertices(vertices);
  // A vertex carries the bulge and widths of the segment that leaves it, so these move to the
  // other end: segment (0,0) to (10,0) with bulge 0.5 and widths 1, 2 now leaves (10,0) with -0.5
  // and 2, 1. The last vertex starts no segment and gets zeros; the old 0.7, 5, 6 is dropped.
  const std::vector<PolylineVertex> expected = {
      {{10, 10}, 0.25, 4, 3}, {{10, 0}, -0.5, 2, 1}, {{0, 0}, 0.0, 0, 0}};
  EXPECT_EQ(vertices, expected);
}

struct JoinCase {
  const char* name;
  std::vector<std::pair<Vec2, Vec2>> lines;
  std::vector<Vec2> expected;  // empty: refused
  bool closed;
};

// In the square case the chain starts as (0,0), (10,0). The third line goes in front with (0,10),
// then the second with (10,10), and the fourth only closes the loop, so no corner is repeated. The
// case "apart" has a gap of 1e-5 against a tolerance of 1e-6.
TEST(JoinCurves, ChainsOfLines) {
  const JoinCase cases[] = {
      {"two lines", {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}}, {{0, 0}, {10, 0}, {10, 10}}, false},
      {"second reversed",
       {{{0, 0}, {10, 0}}, {{10, 10}, {10, 0}}},
       {{0, 0}, {10, 0}, {10, 10}},
       false},
      {"at the chain start",
       {{{10, 0}, {10, 10}}, {{0, 0}, {10, 0}}},
       {{0, 0}, {10, 0}, {10, 10}},
       false},
      {"apart", {{{0, 0}, {10, 0}}, {{10, 1e-5}, {10, 10}}}, {}, false},
      {"square shuffled and flipped",
       {{{0, 0}, {10, 0}}, {{0, 10}, {10, 10}}, {{0, 0}, {0, 10}}, {{10, 10}, {10, 0}}},
       {{10, 10}, {0, 10}, {0, 0}, {10, 0}},
       true},
      {"T of three lines", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, {{10, 0}, {10, 10}}}, {}, false},
      {"piece left after the loop closed",
       {{{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}, {{20, 20}, {30, 30}}},
       {},
       false},
  };
  for (const JoinCase& c : cases) {
    Document doc;
    std::vector<std::uint64_t> ids;
    // Only the first line gets colour 4, as ids is still empty when its style is made; the joined
    // path must then show 4, the style of the first id.
    for (const auto& [a, b] : c.lines)
      ids.push_back(addLine(doc.store, a, b, test::styleWithColor(ids.empty() ? 4u : 8u)));
    const test::StoreSnapshot before = test::snapshot(doc.store);
    const std::optional<std::uint64_t> joined = joinCurves(doc, ids, 1e-6);
    if (c.expected.empty()) {
      EXPECT_FALSE(joined) << c.name;
      test::expectUnchanged(doc.store, before);
      continue;
    }
    ASSERT_TRUE(joined) << c.name;
    const PathRecord path = *doc.store.findPath(*joined);
    EXPECT_EQ(path.closed != 0, c.closed) << c.name;
    EXPECT_EQ(path.style.color, 4u) << c.name;
    test::expectPoints(test::vertexPoints(path), c.expected);
    // The source lines must be gone: the joined path is the only live entity.
    EXPECT_EQ(test::liveIds(doc.store), std::vector<std::uint64_t>{*joined}) << c.name;
  }
}

TEST(JoinCurves, PolylinePiecesKeepTheirBulgesAndWidths) {
  Document doc;
  const std::vector<PolylineVertex> arc = {{{10, 0}, 1.0, 1, 2}, {{-10, 0}, 0.0, 0, 0}};
  // The line comes first in the selection but starts where the arc ends, so the arc goes in front
  // of it unreversed and keeps bulge 1 and widths 1, 2.
  const std::uint64_t line = addLine(doc.store, {-10, 0}, {-10, -5});
  const std::uint64_t arcId = test::addPolyline(doc.store, arc);
  const std::uint64_t ids[] = {line, arcId};
  const std::optional<std::uint64_t> joined = joinCurves(doc, ids, 1e-6);
  ASSERT_TRUE(joined);
  const std::vector<PolylineVertex> expected = {
      {{10, 0}, 1.0, 1, 2}, {{-10, 0}, 0.0, 0, 0}, {{-10, -5}, 0.0, 0, 0}};
  EXPECT_EQ(doc.store.findPath(*joined)->vertices, expected);
}

TEST(JoinCurves, Refusals) {
  Document doc;
  const std::uint64_t a = addLine(doc.store, {0, 0}, {10, 0});
  const std::uint64_t b = addLine(doc.store, {10, 0}, {10, 10});
  const std::uint64_t closed =
      test::addPolyline(doc.store, std::vector<Vec2>{{10, 10}, {20, 10}, {20, 20}}, true);
  const std::uint64_t ray = test::addRay(doc.store, {10, 10}, {1, 0});
  Vec2 at{1, 1};
  const std::uint64_t point = doc.store.addPoint(at, {});
  const test::StoreSnapshot before = test::snapshot(doc.store);
  // The closed path and the ray both start at (10,10), the free end of b, so a gap cannot be what
  // refuses them.
  const std::vector<std::vector<std::uint64_t>> selections = {
      {a}, {a, a}, {a, b, closed}, {a, b, ray}, {a, point}, {a, 999}};
  for (const auto& ids : selections)
    EXPECT_FALSE(joinCurves(doc, ids, 1e-6)) << ids.size();
  // These two lines share (10,0), which leaves the negative or infinite tolerance as the only
  // ground for refusal.
  const std::uint64_t pair[] = {a, b};
  EXPECT_FALSE(joinCurves(doc, pair, -1.0));
  EXPECT_FALSE(joinCurves(doc, pair, std::numeric_limits<double>::infinity()));
  test::expectUnchanged(doc.store, before);
}

}  // namespace
}  // namespace kv
