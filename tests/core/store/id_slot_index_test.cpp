// The id slot index over values other than the store's references: what at() says of a missing
// id, and values that the list takes over from the map.
#include "core/store/id_slot_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/store/entity_id_index.h"

namespace kv {
namespace {

template <typename Index>
std::string missingIdMessage(const Index& index, std::uint64_t id) {
  try {
    index.at(id);
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "found";
}

TEST(IdSlotIndex, AtNamesWhatTheIndexHolds) {
  EntityIdIndex entities;
  entities[1] = EntityRef{};
  EXPECT_EQ(missingIdMessage(entities, 2), "entity id not in the index");
  IdSlotIndex<int> plain;
  plain[std::uint64_t{1} << 40] = 5;
  EXPECT_EQ(missingIdMessage(plain, 3), "id not in the index");
  EXPECT_EQ(missingIdMessage(plain, std::uint64_t{1} << 40), "found");
}

// Values that own memory must arrive whole wherever the index keeps them, also when the growing
// list takes a far id over from the map.
TEST(IdSlotIndex, LookUpGivesTheLiveValueWhereverItIsKept) {
  IdSlotIndex<std::string> index;
  const std::uint64_t far = 6000;
  const std::uint64_t huge = UINT64_MAX;
  index[far] = std::string(40, 'f');
  index[huge] = "largest";
  EXPECT_EQ(index.lookUp(far - 1), nullptr);
  for (std::uint64_t id = 1; id <= 7000; ++id) {
    if (id != far) index[id] = std::to_string(id);
  }
  ASSERT_NE(index.lookUp(far), nullptr);
  EXPECT_EQ(*index.lookUp(far), std::string(40, 'f'));
  EXPECT_EQ(*index.lookUp(6999), "6999");
  *index.lookUp(huge) += "!";
  EXPECT_EQ(index.at(huge), "largest!");
  EXPECT_EQ(index.lookUp(7001), nullptr);
  EXPECT_EQ(index.size(), 7001u);

  EXPECT_EQ(index.erase(far), 1u);
  EXPECT_EQ(index.erase(huge), 1u);
  EXPECT_EQ(index.lookUp(far), nullptr);
  EXPECT_EQ(index.lookUp(huge), nullptr);
  std::vector<std::uint64_t> ids;
  index.sortedIds(ids);
  ASSERT_EQ(ids.size(), 6999u);
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), 7000u);
}

}  // namespace
}  // namespace kv
