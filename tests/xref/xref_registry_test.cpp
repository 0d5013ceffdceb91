// Tests of placement lookup and insertion in the reference registry.
#include "xref/xref_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

XrefPlacement makePlacement(std::uint64_t parent, std::uint64_t source, std::string key) {
  XrefPlacement placement;
  placement.parentSource = parent;
  placement.source = source;
  placement.key = std::move(key);
  return placement;
}

TEST(XrefRegistryTest, FindPlacementNeedsOneMatchOfParentAndKey) {
  XrefRegistry registry;
  EXPECT_NE(registry.insertPlacementRecord(makePlacement(0, 5, "1A")), 0u);
  EXPECT_NE(registry.insertPlacementRecord(makePlacement(2, 5, "1A")), 0u);
  EXPECT_NE(registry.insertPlacementRecord(makePlacement(0, 6, "")), 0u);

  const XrefPlacement* found = registry.findPlacement(0, "1A");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->parentSource, 0u);
  EXPECT_EQ(found->source, 5u);
  EXPECT_EQ(registry.findPlacement(2, "1A")->parentSource, 2u);
  EXPECT_EQ(registry.findPlacement(0, "1B"), nullptr);
  EXPECT_EQ(registry.findPlacement(3, "1A"), nullptr);
  // Placements with empty keys exist under parent 0, but an empty key never matches.
  EXPECT_EQ(registry.findPlacement(0, ""), nullptr);
}

TEST(XrefRegistryTest, InsertRefusesCyclesAndForeignDuplicateKeys) {
  XrefRegistry registry;
  const std::uint64_t first = registry.insertPlacementRecord(makePlacement(0, 1, "A"));
  ASSERT_NE(first, 0u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(0, 1, "A")), first);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(0, 2, "A")), 0u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(0, 0, "B")), 0u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(1, 1, "C")), 0u);
  ASSERT_NE(registry.insertPlacementRecord(makePlacement(1, 2, "D")), 0u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(2, 1, "E")), 0u);
  EXPECT_EQ(registry.placements().size(), 2u);
}

TEST(XrefRegistryTest, InsertAssignsIdsAndRaisesCounts) {
  XrefRegistry registry;
  XrefPlacement carried = makePlacement(0, 1, "A");
  carried.id = 10;
  carried.columnCount = 0;
  carried.rowCount = 0;
  EXPECT_EQ(registry.insertPlacementRecord(carried), 10u);
  EXPECT_EQ(registry.insertPlacementRecord(makePlacement(0, 1, "B")), 11u);
  EXPECT_EQ(registry.placements()[0].columnCount, 1);
  EXPECT_EQ(registry.placements()[0].rowCount, 1);
}

}  // namespace
}  // namespace kv
