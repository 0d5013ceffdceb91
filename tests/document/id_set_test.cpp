// The flat id set against std::unordered_set over random operations, and its edge cases.
#include "document/id_set.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kv {
namespace {

// Ids from a narrow range collide, share probe runs and are erased from their middle, which
// is where shifting back can go wrong.
TEST(IdSet, FollowsAReferenceSetThroughRandomInsertsAndErases) {
  std::mt19937_64 random(71);
  std::uniform_int_distribution<std::uint64_t> narrow(0, 600);
  std::uniform_int_distribution<int> operation(0, 2);
  IdSet set;
  std::unordered_set<std::uint64_t> reference;
  for (int step = 0; step < 20000; ++step) {
    // Every third id is wide, so the table also meets high bits.
    const std::uint64_t id = step % 3 == 0 ? random() : narrow(random);
    if (operation(random) == 0) {
      ASSERT_EQ(set.erase(id), reference.erase(id) == 1) << step;
    } else {
      ASSERT_EQ(set.insert(id), reference.insert(id).second) << step;
    }
    ASSERT_EQ(set.size(), reference.size());
  }
  for (std::uint64_t id = 0; id <= 600; ++id)
    ASSERT_EQ(set.contains(id), reference.contains(id)) << id;
}

TEST(IdSet, ZeroIsAnIdLikeAnyOther) {
  IdSet set{0, 5};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.contains(0));
  EXPECT_FALSE(set.insert(0));
  EXPECT_TRUE(set.erase(0));
  EXPECT_FALSE(set.contains(0));
  EXPECT_FALSE(set.erase(0));
  EXPECT_TRUE(set.contains(5));
}

TEST(IdSet, AssignClearAndMoveLeaveConsistentSets) {
  IdSet set;
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(3));
  EXPECT_FALSE(set.erase(3));
  set = {1, 2, 2, 3};
  EXPECT_EQ(set.size(), 3u);
  IdSet copy = set;
  IdSet moved = std::move(set);
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(1));
  EXPECT_TRUE(set.insert(1));  // a moved-from set is usable
  EXPECT_EQ(moved.size(), 3u);
  EXPECT_TRUE(moved.contains(2));
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_FALSE(copy.contains(2));
  EXPECT_TRUE(moved.contains(3));
}

// Each assignment holds exactly its range, whether the table is kept and cleared in place (a
// range of a similar size), grown, or given up for a smaller one; nothing of the previous range
// survives, the zero id included.
TEST(IdSet, AssignReplacesTheWholeContent) {
  const std::vector<std::vector<std::uint64_t>> ranges = {
      {0, 7, 7, 9},
      {},
      [] {
        std::vector<std::uint64_t> many;
        for (std::uint64_t id = 1; id <= 5000; ++id)
          many.push_back(id * 3);
        return many;
      }(),
      [] {
        std::vector<std::uint64_t> similar;
        for (std::uint64_t id = 1; id <= 4000; ++id)
          similar.push_back(id * 3 + 1);
        return similar;
      }(),
      {3, 0},
      {11}};
  IdSet set;
  std::unordered_set<std::uint64_t> previous;
  for (std::size_t step = 0; step < ranges.size(); ++step) {
    const std::vector<std::uint64_t>& range = ranges[step];
    set.assign(range.begin(), range.end());
    const std::unordered_set<std::uint64_t> expected(range.begin(), range.end());
    ASSERT_EQ(set.size(), expected.size()) << step;
    for (const std::uint64_t id : expected)
      ASSERT_TRUE(set.contains(id)) << step << " " << id;
    for (const std::uint64_t id : previous)
      ASSERT_EQ(set.contains(id), expected.contains(id)) << step << " " << id;
    previous = expected;
  }
}

}  // namespace
}  // namespace kv
