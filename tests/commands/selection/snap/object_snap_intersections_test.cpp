// The intersection pass on its own: pairing through cells, neighbours of one path, the limit's
// nearest answers, and coordinates or cell counts beyond 32 bits.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "commands/selection/snap/object_snap_candidates.h"

namespace kv {
namespace {

ObjectSnapSegment segment(std::uint64_t id, Vec2 a, Vec2 b, std::uint32_t index = 0,
                          std::uint32_t count = 1, bool closed = false, std::uint64_t owner = 0) {
  return {id, owner, a, b, index, count, static_cast<std::uint8_t>(closed ? 1 : 0)};
}

void expectIntersectionNear(Vec2 actual, Vec2 expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(FinalizeObjectSnapCandidates, CrossingOfSupportingLinesCarriesTheEarlierSegmentsId) {
  const std::vector<ObjectSnapSegment> segments{segment(7, {0, 0}, {4, 4}),
                                                segment(9, {10, 0}, {6, 4})};
  const std::vector<ObjectSnapCandidate> found =
      finalizeObjectSnapCandidates(segments, Aabb2::empty(), 100.0, {0, 0}, 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].entityId, 7u);
  EXPECT_EQ(found[0].kind, static_cast<std::uint8_t>(ObjectSnapKind::Intersection));
  expectIntersectionNear(found[0].point, {5, 5});
  // Outside the box, or in different cells, they are not paired.
  EXPECT_TRUE(finalizeObjectSnapCandidates(segments, {0, 0, 4.5, 4.5}, 100.0, {0, 0}, 0).empty());
  EXPECT_TRUE(finalizeObjectSnapCandidates(segments, Aabb2::empty(), 1.0, {0, 0}, 0).empty());
}

TEST(FinalizeObjectSnapCandidates, PairsThatAreNotTested) {
  const struct {
    const char* name;
    std::vector<ObjectSnapSegment> segments;
  } cases[] = {
      {"fewer than two", {segment(1, {0, 0}, {1, 1})}},
      {"parallel", {segment(1, {0, 0}, {1, 1}), segment(2, {0, 1}, {1, 2})}},
      {"consecutive in one path",
       {segment(1, {0, 0}, {5, 5}, 0, 2), segment(1, {5, 5}, {10, 0}, 1, 2)}},
      {"pieces of one clipped segment",
       {segment(1, {0, 0}, {2, 2}, 3, 5), segment(1, {3, 3}, {5, 5}, 3, 5)}},
      {"closing pair of a closed path",
       {segment(1, {0, 0}, {4, 0}, 0, 3, true), segment(1, {0, 4}, {0, 0}, 2, 3, true)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(finalizeObjectSnapCandidates(c.segments, Aabb2::empty(), 100, {0, 0}, 0).empty());
  }
  // The same segments in different owners (two placements of one component) do cross, and so
  // do segments of one path that are not neighbours.
  const std::vector<ObjectSnapSegment> placedTwice{segment(1, {0, 0}, {5, 5}, 0, 2, false, 10),
                                                   segment(1, {5, 5}, {10, 0}, 1, 2, false, 11)};
  EXPECT_EQ(finalizeObjectSnapCandidates(placedTwice, Aabb2::empty(), 100, {0, 0}, 0).size(), 1u);
  const std::vector<ObjectSnapSegment> apart{segment(1, {0, 0}, {4, 4}, 0, 5),
                                             segment(1, {4, 0}, {0, 4}, 2, 5)};
  EXPECT_EQ(finalizeObjectSnapCandidates(apart, Aabb2::empty(), 100, {0, 0}, 0).size(), 1u);
}

TEST(FinalizeObjectSnapCandidates, ALimitAnswersTheNearestOrTheOneOnTheCursor) {
  // A comb of five verticals over one horizontal: crossings at x = 0, 10, .., 40.
  std::vector<ObjectSnapSegment> segments{segment(1, {-5, 0}, {45, 0})};
  for (std::uint64_t i = 0; i < 5; ++i) {
    const double x = 10.0 * static_cast<double>(i);
    segments.push_back(segment(2 + i, {x, -5}, {x, 5}));
  }
  std::vector<ObjectSnapCandidate> found =
      finalizeObjectSnapCandidates(segments, Aabb2::empty(), 100, {31, 1}, 2);
  ASSERT_EQ(found.size(), 2u);
  expectIntersectionNear(found[0].point, {30, 0});
  expectIntersectionNear(found[1].point, {40, 0});
  found = finalizeObjectSnapCandidates(segments, Aabb2::empty(), 100, {20, 0}, 2);
  ASSERT_EQ(found.size(), 1u);
  expectIntersectionNear(found[0].point, {20, 0});
  EXPECT_EQ(finalizeObjectSnapCandidates(segments, Aabb2::empty(), 100, {20, 0}, 0).size(), 5u);
}

TEST(FinalizeObjectSnapCandidates, SurveyCoordinatesBeyondThirtyTwoBitCells) {
  // 5e9 mm at a 0.01 cell size is cell 5e11.
  const double at = 5e9;
  const std::vector<ObjectSnapSegment> segments{segment(1, {at, at}, {at + 0.1, at + 0.1}),
                                                segment(2, {at, at + 0.1}, {at + 0.1, at})};
  const std::vector<ObjectSnapCandidate> found =
      finalizeObjectSnapCandidates(segments, {at - 1, at - 1, at + 1, at + 1}, 0.01, {at, at}, 96);
  ASSERT_EQ(found.size(), 1u);
  expectIntersectionNear(found[0].point, {at + 0.05, at + 0.05}, 1e-5);
}

TEST(FinalizeObjectSnapCandidates, TooManyCellsAnswerNothing) {
  // Without a box, two long crossing segments cover (1e6 + 1)^2 cells of size 1.
  const std::vector<ObjectSnapSegment> segments{segment(1, {0, 0}, {1e6, 1e6}),
                                                segment(2, {0, 1e6}, {1e6, 0})};
  EXPECT_TRUE(finalizeObjectSnapCandidates(segments, Aabb2::empty(), 1.0, {0, 0}, 0).empty());
  // A box cuts them down to a few cells, and they cross again.
  EXPECT_EQ(finalizeObjectSnapCandidates(segments, {499999, 499999, 500001, 500001}, 1.0, {0, 0}, 0)
                .size(),
            1u);
  // Infinite and NaN ends have no cells.
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<ObjectSnapSegment> broken{
      segment(1, {0, 0}, {inf, 1}),
      segment(2, {std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1}),
      segment(3, {0, 1}, {1, 0})};
  EXPECT_TRUE(finalizeObjectSnapCandidates(broken, Aabb2::empty(), 1.0, {0, 0}, 0).empty());
}

}  // namespace
}  // namespace kv
