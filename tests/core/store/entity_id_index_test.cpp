/*
 * Checks an index from entity ids to entity references by running the same calls on it and on a
 * std::map and comparing the answers. refFor derives a reference from an id, so a misplaced entry
 * shows up as a wrong value. expectSameAs compares size, iteration, sorted ids and lookups, both
 * for live ids and for ids that were erased or never added. The remaining tests pin what a map
 * comparison can't show: memory use, visiting order, and equality of indexes filled in different
 * orders.
 */
#include "core/store/entity_id_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace kv {
namespace {

// The kind runs from 1 to 6 and the index keeps the low 32 bits of id * 7, so id 8 gives kind 3
// and index 56. Multiples of 2^32 all get index 0 and differ by kind alone.
EntityRef refFor(std::uint64_t id) {
  return {static_cast<EntityKind>(1 + id % 6), static_cast<std::uint32_t>(id * 7)};
}

// Everything the index answers must agree with an ordinary map holding the same ids.
void expectSameAs(const EntityIdIndex& index, const std::map<std::uint64_t, EntityRef>& model,
                  const std::vector<std::uint64_t>& probes) {
  ASSERT_EQ(index.size(), model.size());
  EXPECT_EQ(index.empty(), model.empty());
  std::map<std::uint64_t, EntityRef> visited;
  for (const auto& [id, ref] : index)
    EXPECT_TRUE(visited.emplace(id, ref).second) << "id " << id << " visited twice";
  EXPECT_EQ(visited, model);
  // The 99 is a leftover that sortedIds must replace; if it appended instead, the comparison below
  // would fail.
  std::vector<std::uint64_t> sorted{99};
  index.sortedIds(sorted);
  std::vector<std::uint64_t> modelIds;
  for (const auto& entry : model)
    modelIds.push_back(entry.first);
  EXPECT_EQ(sorted, modelIds);
  for (const std::uint64_t id : probes) {
    const auto expected = model.find(id);
    const bool live = expected != model.end();
    EXPECT_EQ(index.contains(id), live) << id;
    const auto found = index.find(id);
    EXPECT_EQ(found != index.end(), live) << id;
    if (!live) {
      EXPECT_THROW(index.at(id), std::out_of_range) << id;
      continue;
    }
    EXPECT_EQ(found->first, id);
    EXPECT_EQ(found->second, expected->second) << id;
    EXPECT_EQ(index.at(id), expected->second) << id;
  }
}

// Runs of ids handed out in order with gaps, ids a little past the run, ids far from it and the
// ends of the id space, added, overwritten and erased in a seeded order.
TEST(EntityIdIndex, AgreesWithAMapOverRunsGapsAndFarIds) {
  std::mt19937_64 random(20261219);
  EntityIdIndex index;
  std::map<std::uint64_t, EntityRef> model;
  std::vector<std::uint64_t> probes;
  std::uint64_t next = 1;
  // The first branch returns next and then advances it, while the gap branch returns the value it
  // leaves in next. From next = 10 a gap of 5 returns 15, and a following first branch returns 15
  // again, so repeated ids turn up as well as new ones.
  const auto pick = [&]() -> std::uint64_t {
    switch (random() % 6) {
      case 0:
      case 1:
        return next++;
      case 2:
        return next += 1 + random() % 40;
      case 3:
        return 1 + random() % (next + 10000);
      case 4:
        return (random() % 50 + 1) << 40;
      default:
        return UINT64_MAX - random() % 3;
    }
  };
  for (int round = 0; round < 6; ++round) {
    for (int step = 0; step < 3000; ++step) {
      const std::uint64_t id = pick();
      probes.push_back(id);
      switch (random() % 4) {
        case 0:
          // Adding the round makes a later write to the same id store a different value, so a lost
          // overwrite is noticed. For the highest ids the sum wraps, equally on both sides.
          index[id] = refFor(id + round);
          model[id] = refFor(id + round);
          break;
        case 1:
          EXPECT_EQ(index.emplace(id, refFor(id)), model.emplace(id, refFor(id)).second) << id;
          break;
        case 2:
          EXPECT_EQ(index.erase(id), model.erase(id)) << id;
          break;
        default:
          // For an absent id this inserts a default reference and sets its index only, so the
          // default kind has to match the one the map creates.
          index[id].index = static_cast<std::uint32_t>(round);
          model[id].index = static_cast<std::uint32_t>(round);
          break;
      }
    }
    expectSameAs(index, model, probes);
  }
  // A copy answers alike, and clearing leaves an index that fills again.
  const EntityIdIndex copy = index;
  expectSameAs(copy, model, probes);
  index.clear();
  expectSameAs(index, {}, probes);
  index[3] = refFor(3);
  expectSameAs(index, {{3, refFor(3)}}, probes);
}

// The index must not let a file's ids choose how much memory it takes.
TEST(EntityIdIndex, FarApartIdsDoNotGrowTheList) {
  EntityIdIndex index;
  for (std::uint64_t k = 1; k <= 1000; ++k)
    index[k << 32] = refFor(k);
  ASSERT_EQ(index.size(), 1000u);
  // The limit is 262,144 bytes for 1000 ids, about 262 bytes each. A list with one slot per id up
  // to 1000 * 2^32 would be far beyond it.
  EXPECT_LT(index.heapBytes(), std::size_t{256} << 10);
  EXPECT_EQ(index.at(std::uint64_t{7} << 32), refFor(7));
}

TEST(EntityIdIndex, AnIdTheGrowingListReachesIsKeptOnce) {
  EntityIdIndex index;
  // Too far ahead of an empty list, so it starts in the map.
  index[6000] = refFor(6000);
  for (std::uint64_t id = 1; id <= 7000; ++id) {
    if (id != 6000) index[id] = refFor(id);
  }
  std::map<std::uint64_t, EntityRef> model;
  std::vector<std::uint64_t> probes;
  for (std::uint64_t id = 1; id <= 7000; ++id) {
    model[id] = refFor(id);
    probes.push_back(id);
  }
  expectSameAs(index, model, probes);
  // One erase must remove the id entirely. A second copy left in the map would still be found by
  // the next check.
  EXPECT_EQ(index.erase(6000), 1u);
  EXPECT_FALSE(index.contains(6000));
  EXPECT_EQ(index.size(), 6999u);
}

TEST(EntityIdIndex, IndexesOfTheSameIdsAreEqualWhereverTheyKeepThem) {
  EntityIdIndex inOrder;
  EntityIdIndex farFirst;
  farFirst[9000] = refFor(9000);
  for (std::uint64_t id = 1; id <= 9000; ++id) {
    inOrder[id] = refFor(id);
    if (id != 9000) farFirst[id] = refFor(id);
  }
  EXPECT_TRUE(inOrder == farFirst);
  farFirst[17].index += 1;
  EXPECT_FALSE(inOrder == farFirst);
  // The changed reference is restored first, so the final inequality can come only from the
  // missing id 9000.
  farFirst[17] = refFor(17);
  farFirst.erase(9000);
  EXPECT_FALSE(inOrder == farFirst);
}

TEST(EntityIdIndex, IdsOfTheRunAreVisitedInAscendingOrder) {
  EntityIdIndex index;
  // The ids go in out of order and 63 is erased again, so the visit has to sort by id and step
  // over the hole.
  for (const std::uint64_t id : {9u, 2u, 130u, 64u, 63u, 1u})
    index[id] = refFor(id);
  index.erase(63);
  std::vector<std::uint64_t> visited;
  for (const auto& entry : index)
    visited.push_back(entry.first);
  EXPECT_EQ(visited, (std::vector<std::uint64_t>{1, 2, 9, 64, 130}));
}

TEST(EntityIdIndex, AnEmptyIndexHasNothingToVisitOrFind) {
  const EntityIdIndex index;
  EXPECT_TRUE(index.begin() == index.end());
  EXPECT_TRUE(index.find(1) == index.end());
  EXPECT_THROW(index.at(0), std::out_of_range);
}

}  // namespace
}  // namespace kv
