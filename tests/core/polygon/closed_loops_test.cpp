// Loop extraction from edge graphs: simple cycles only, and the failures of bad input.
#include "core/polygon/closed_loops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace kv {
namespace {

// Owns the arrays handed out, releasing them the way callers must.
struct LoopResult {
  ClosedLoopSet set;
  int code = 0;
  // The arrays go back through free, which ignores the null pointers left by a refused call. A
  // copy of this struct would free the same arrays twice, so pass it by reference.
  ~LoopResult() {
    std::free(set.loops);
    std::free(set.loopEdges);
  }
};

void extract(const std::vector<Vec2>& points, const std::vector<LoopEdge>& edges,
             LoopResult& result) {
  result.code =
      extractClosedLoops(points.data(), points.size(), edges.data(), edges.size(), &result.set);
}

const std::vector<Vec2> kSquarePoints{{0, 0}, {2, 0}, {2, 2}, {0, 2}};

TEST(ExtractClosedLoops, SquareGivesOneLoopWithItsArea) {
  LoopResult result;
  extract(kSquarePoints, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, result);
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.set.loopCount, 1u);
  EXPECT_DOUBLE_EQ(result.set.loops[0].area, 4.0);
  EXPECT_EQ(result.set.loops[0].edgeCount, 4u);
  EXPECT_EQ(result.set.edgesInLoops, 4u);
  EXPECT_EQ(result.set.edgesOutsideLoops, 0u);
}

TEST(ExtractClosedLoops, ScrambledEdgesStillFormOneLoop) {
  LoopResult result;
  // Edges 0 and 3 run against the other two, so the loop has to be joined by shared vertices,
  // whichever way an edge points.
  extract(kSquarePoints, {{2, 1}, {3, 0}, {2, 3}, {1, 0}}, result);
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.set.loopCount, 1u);
  EXPECT_DOUBLE_EQ(result.set.loops[0].area, 4.0);
  // The walk visits each edge once, in an order that chains end to end.
  std::vector<bool> seen(4, false);
  for (std::uint64_t k = 0; k < 4; ++k)
    seen[result.set.loopEdges[k]] = true;
  // loopEdges holds indices into the input edges; four entries that set four different flags leave
  // no room for a repeat.
  EXPECT_EQ(seen, std::vector<bool>(4, true));
}

TEST(ExtractClosedLoops, ComponentsThatAreNotOneCycleGiveNoLoop) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::vector<LoopEdge> edges;
  };
  // The reasons differ: in the first graph, vertices 1 and 2 have three edges each; the second
  // closes after two edges and the third has zero area, so neither encloses anything; the two ends
  // of the open chain have one edge each.
  const Case cases[] = {
      {"two triangles sharing an edge",
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
       {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}}},
      {"two edges between the same vertices", {{0, 0}, {1, 0}}, {{0, 1}, {1, 0}}},
      {"collinear triangle", {{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 2}, {2, 0}}},
      {"open chain", {{0, 0}, {1, 0}, {1, 1}}, {{0, 1}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopResult result;
    extract(c.points, c.edges, result);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.set.loopCount, 0u);
    // A graph without loops is no error: the code stays 0 and its edges are counted as outside.
    EXPECT_EQ(result.set.edgesOutsideLoops, c.edges.size());
  }
}

TEST(ExtractClosedLoops, LoopBesideABranchedComponent) {
  // A square, and apart from it a triangle with a dangling edge.
  const std::vector<Vec2> points{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {5, 0}, {6, 0}, {5, 1}, {9, 9}};
  LoopResult result;
  extract(points, {{4, 5}, {5, 6}, {6, 4}, {6, 7}, {0, 1}, {1, 2}, {2, 3}, {3, 0}}, result);
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.set.loopCount, 1u);
  EXPECT_DOUBLE_EQ(result.set.loops[0].area, 4.0);
  // Vertex 6 has three edges, so its component is refused whole: the triangle's three edges count
  // as outside along with the dangling one.
  EXPECT_EQ(result.set.edgesOutsideLoops, 4u);
}

TEST(ExtractClosedLoops, BadInputIsRefusedWithAZeroedOutput) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::vector<LoopEdge> edges;
  };
  const Case cases[] = {
      {"vertex index out of range", kSquarePoints, {{0, 1}, {1, 4}}},
      {"edge with equal ends", kSquarePoints, {{0, 1}, {2, 2}}},
      {"non-finite end point", {{0, 0}, {inf, 0}}, {{0, 1}}},
      {"no points", {}, {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopResult result;
    // A stale count shows that the call itself clears the output on refusal.
    result.set.loopCount = 77;
    extract(c.points, c.edges, result);
    EXPECT_EQ(result.code, kClosedLoopsBadArgument);
    EXPECT_EQ(result.set.loops, nullptr);
    EXPECT_EQ(result.set.loopEdges, nullptr);
    EXPECT_EQ(result.set.loopCount, 0u);
  }
  const LoopEdge edge{0, 1};
  EXPECT_EQ(extractClosedLoops(kSquarePoints.data(), 4, &edge, 1, nullptr),
            kClosedLoopsBadArgument);
  ClosedLoopSet set;
  // The array holds a single edge, so the count must be refused before the edges are read.
  EXPECT_EQ(extractClosedLoops(kSquarePoints.data(), 4, &edge, kMaxLoopEdgeCount + 1, &set),
            kClosedLoopsBadArgument);
  // Null arrays are accepted when the edge count is 0, even with a point count of 4.
  EXPECT_EQ(extractClosedLoops(nullptr, 4, nullptr, 0, &set), 0);
  EXPECT_EQ(set.loops, nullptr);
}

}  // namespace
}  // namespace kv
