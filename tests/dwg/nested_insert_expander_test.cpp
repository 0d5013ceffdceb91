/*
 * Checks how a placed block is expanded into child instances for the INSERTs nested in its
 * definition. Each test builds a block tree, adds one top instance by hand and lets the expander
 * add the rest to the same tree, linking each child to its parent instance. The expander also
 * counts the children in a validation report and can draw on an instance budget owned by the
 * caller. The cases cover what ends an expansion: a repeated definition, the depth limit, an
 * unusable reference and an exhausted budget.
 */
#include "dwg/nested_insert_expander.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/blocks/block_tree.h"
#include "dwg/validation/dwg_validation_report.h"

namespace kv {
namespace {

// Sets only the x offset, which is enough to tell one placement from another.
AffineFunction2D shift(double x) {
  AffineFunction2D placement;
  placement.tx = x;
  return placement;
}

// Counts the steps up the parent links until an instance with parent 0, so a top instance is at
// level 0 and its direct children at level 1.
std::uint64_t levelOf(const BlockTree& blocks, std::uint64_t instanceId) {
  std::uint64_t level = 0;
  for (const BlockInstance* at = blocks.findInstance(instanceId);
       at != nullptr && at->parentInstanceId != 0; at = blocks.findInstance(at->parentInstanceId))
    ++level;
  return level;
}

std::vector<std::uint32_t> definitionsInCreationOrder(const BlockTree& blocks) {
  std::vector<std::uint32_t> ids;
  for (const BlockInstance& instance : blocks.instances())
    ids.push_back(instance.definitionId);
  return ids;
}

// A definition that inserts itself yields one visible child, which is not expanded again.
TEST(NestedInsertExpander, SelfInsertCreatesOneChildAndStops) {
  BlockTree blocks;
  const std::uint32_t a = blocks.addDefinition("A", "1", {0.0, 0.0});
  // The unchecked call is used to build the cycle; the tests without cycles use addNestedInsert.
  const std::uint64_t component = blocks.addNestedInsertUnchecked(a, a, shift(5.0), "2A");
  const std::uint64_t top = blocks.addInstance(a, {}, 0, 0, "");
  DwgValidationReport report;
  NestedInsertExpander expander(blocks, &report);

  EXPECT_TRUE(expander.expand(top, a, 0));
  ASSERT_EQ(blocks.instances().size(), 2u);
  const BlockInstance& child = blocks.instances()[1];
  EXPECT_EQ(child.definitionId, a);
  EXPECT_EQ(child.parentInstanceId, top);
  EXPECT_EQ(child.parentComponentId, component);
  EXPECT_EQ(child.placement.tx, 5.0);
  EXPECT_EQ(child.handle, "2A");
  EXPECT_EQ(report.blockInstancesPreserved, 1u);  // the top-level instance is not counted here
}

// Expanding A creates B, and B creates a second A. That A repeats a definition already on the
// path, so it is kept but not opened, giving A, B, A.
TEST(NestedInsertExpander, TwoDefinitionCycleStopsAtItsEntry) {
  BlockTree blocks;
  const std::uint32_t a = blocks.addDefinition("A", "", {0.0, 0.0});
  const std::uint32_t b = blocks.addDefinition("B", "", {0.0, 0.0});
  blocks.addNestedInsertUnchecked(a, b, {}, "");
  blocks.addNestedInsertUnchecked(b, a, {}, "");
  const std::uint64_t top = blocks.addInstance(a, {}, 0, 0, "");
  DwgValidationReport report;
  NestedInsertExpander expander(blocks, &report);

  EXPECT_TRUE(expander.expand(top, a, 0));
  EXPECT_EQ(definitionsInCreationOrder(blocks), (std::vector<std::uint32_t>{a, b, a}));
  EXPECT_EQ(levelOf(blocks, blocks.instances()[2].instanceId), 2u);
  EXPECT_EQ(report.blockInstancesPreserved, 2u);
}

// The chain has 69 links, but expansion ends after 65 of them. With the top instance that makes
// 66, and the last one shows chain[65].
TEST(NestedInsertExpander, ChainExpandsSixtyFiveLevelsBelowTheTopInstance) {
  BlockTree blocks;
  std::vector<std::uint32_t> chain;
  for (int i = 0; i < 70; ++i)
    chain.push_back(blocks.addDefinition("D" + std::to_string(i), "", {0.0, 0.0}));
  for (std::size_t i = 0; i + 1 < chain.size(); ++i)
    blocks.addNestedInsert(chain[i], chain[i + 1], {}, "");
  const std::uint64_t top = blocks.addInstance(chain[0], {}, 0, 0, "");
  DwgValidationReport report;
  NestedInsertExpander expander(blocks, &report);

  EXPECT_TRUE(expander.expand(top, chain[0], 0));
  ASSERT_EQ(blocks.instances().size(), 66u);
  EXPECT_EQ(levelOf(blocks, blocks.instances().back().instanceId), 65u);
  EXPECT_EQ(blocks.instances().back().definitionId, chain[65]);
  EXPECT_EQ(report.blockInstancesPreserved, 65u);
}

TEST(NestedInsertExpander, SkipsComponentsWithoutDefinitionAndMissingDefinitions) {
  BlockTree blocks;
  const std::uint32_t a = blocks.addDefinition("A", "", {0.0, 0.0});
  const std::uint32_t b = blocks.addDefinition("B", "", {0.0, 0.0});
  blocks.addNestedInsert(a, b, {}, "");
  // The reference is cleared after a valid insert was added, which leaves a component that points
  // to no definition.
  blocks.findDefinition(a)->components.back().definitionId = 0;
  const std::uint64_t top = blocks.addInstance(a, {}, 0, 0, "");
  NestedInsertExpander expander(blocks, nullptr);

  // False means that no child was created, both for the cleared component and for the unknown
  // definition 999. The expander also works without a report.
  EXPECT_FALSE(expander.expand(top, a, 0));
  EXPECT_FALSE(expander.expand(top, 999, 0));
  EXPECT_EQ(blocks.instances().size(), 1u);
}

TEST(NestedInsertExpander, WideLadderStopsWhenTheInstanceBudgetRunsOut) {
  // Thirty levels, each definition placing the next twice: about 2^31 instances unbounded.
  BlockTree blocks;
  std::vector<std::uint32_t> ladder;
  for (int i = 0; i < 30; ++i)
    ladder.push_back(blocks.addDefinition("L" + std::to_string(i), "", {0.0, 0.0}));
  for (std::size_t i = 0; i + 1 < ladder.size(); ++i) {
    blocks.addNestedInsert(ladder[i], ladder[i + 1], shift(0.0), "");
    blocks.addNestedInsert(ladder[i], ladder[i + 1], shift(1.0), "");
  }
  const std::uint64_t top = blocks.addInstance(ladder[0], {}, 0, 0, "");
  DwgValidationReport report;
  // The expander counts this variable down through the pointer, so the caller can see what is
  // left.
  std::uint64_t instancesLeft = 100;
  NestedInsertExpander expander(blocks, &report, &instancesLeft);

  // Running out of budget still returns true, because children were created. The 100 children and
  // the top instance make 101; the top was added beforehand and is not charged.
  EXPECT_TRUE(expander.expand(top, ladder[0], 0));
  EXPECT_EQ(instancesLeft, 0u);
  EXPECT_EQ(blocks.instances().size(), 101u);
  EXPECT_EQ(report.blockInstancesPreserved, 100u);
}

}  // namespace
}  // namespace kv
