// Reach and cycle tests over nested inserts, and world placements up parent chains.
#include "core/blocks/block_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/blocks/block_cycle_text.h"

namespace kv {
namespace {

// Definitions 1..count, each placing the next one.
BlockTree chainOfDefinitions(std::uint32_t count) {
  BlockTree tree;
  for (std::uint32_t i = 1; i <= count; ++i)
    tree.addDefinition("D" + std::to_string(i), "", {});
  for (std::uint32_t i = 1; i < count; ++i)
    EXPECT_NE(tree.addNestedInsertUnchecked(i, i + 1, {}, ""), 0u);
  return tree;
}

TEST(DefinitionReaches, FindsTargetsAtAnyDepth) {
  const BlockTree tree = chainOfDefinitions(200);
  EXPECT_TRUE(tree.definitionReaches(1, 1));
  EXPECT_TRUE(tree.definitionReaches(1, 2));
  EXPECT_TRUE(tree.definitionReaches(1, 200)) << "199 levels down";
  EXPECT_FALSE(tree.definitionReaches(2, 1));
  EXPECT_FALSE(tree.definitionReaches(0, 1));
  EXPECT_FALSE(tree.definitionReaches(1, 0));
  EXPECT_FALSE(tree.definitionReaches(99, 1));
  EXPECT_FALSE(tree.definitionReaches(201, 1)) << "a missing definition places nothing";
  EXPECT_EQ(tree.definitionPath(3, 6), (std::vector<std::uint32_t>{3, 4, 5, 6}));
  EXPECT_EQ(tree.definitionPath(4, 4), (std::vector<std::uint32_t>{4}));
  EXPECT_TRUE(tree.definitionPath(6, 3).empty());
}

TEST(DefinitionReaches, SharedSubgraphsDoNotExplode) {
  // A ladder of diamonds: every level has two definitions each placing both of the next level,
  // so the number of paths doubles per level. The target is absent, forcing a full search.
  BlockTree tree;
  const int levels = 60;
  for (int i = 0; i < 2 * levels; ++i)
    tree.addDefinition("L", "", {});
  for (int level = 0; level + 1 < levels; ++level)
    for (int from = 0; from < 2; ++from)
      for (int to = 0; to < 2; ++to)
        tree.addNestedInsertUnchecked(2 * level + from + 1, 2 * (level + 1) + to + 1, {}, "");
  const std::uint32_t lonely = tree.addDefinition("LONELY", "", {});
  EXPECT_FALSE(tree.definitionReaches(1, lonely));
  EXPECT_TRUE(tree.definitionReaches(1, 2 * levels));
  // Adding the lonely definition to the bottom is fine; placing the top under it is refused.
  EXPECT_NE(tree.addNestedInsert(2 * levels, lonely, {}, ""), 0u);
  EXPECT_EQ(tree.addNestedInsert(lonely, 1, {}, ""), 0u);
}

TEST(DefinitionGraphDefect, NamesRingsOfAnyLength) {
  for (const std::uint32_t length : {1u, 2u, 66u, 67u, 300u}) {
    SCOPED_TRACE(length);
    BlockTree tree = chainOfDefinitions(length + 1);
    EXPECT_TRUE(tree.definitionGraphIsAcyclic());
    EXPECT_EQ(tree.addNestedInsert(length, 1, {}, ""), 0u) << "the checked adder sees the ring";
    // Definition length + 1 stays outside the ring that closing length -> 1 makes.
    ASSERT_NE(tree.addNestedInsertUnchecked(length, 1, {}, ""), 0u);
    EXPECT_FALSE(tree.definitionGraphIsAcyclic());
    const BlockTree::DefinitionGraphDefect defect = tree.definitionGraphDefect();
    std::vector<std::uint32_t> ring;
    for (std::uint32_t i = 1; i <= length; ++i)
      ring.push_back(i);
    EXPECT_EQ(defect.cycle, ring);
    EXPECT_EQ(defect.missingDefinitionId, 0u);
  }
}

TEST(BlockCycleText, StartsAtTheSmallestNameWhereverTheRingWasEntered) {
  BlockTree tree;
  for (int i = 0; i < 67; ++i)
    tree.addDefinition("B" + std::to_string(i), "", {});
  std::string expected = "block reference cycle: B0";
  std::vector<std::uint32_t> ring;
  for (std::uint32_t i = 1; i <= 67; ++i) {
    ASSERT_NE(tree.addNestedInsertUnchecked(i, i % 67 + 1, {}, ""), 0u);
    ring.push_back(i);
    if (i > 1) expected += " -> B" + std::to_string(i - 1);
  }
  expected += " -> B0";
  EXPECT_EQ(blockCycleText(tree, tree.definitionGraphDefect().cycle), expected);
  std::rotate(ring.begin(), ring.begin() + 57, ring.end());
  EXPECT_EQ(blockCycleText(tree, ring), expected);
  // An insert of B0 in B66 closes the same ring; B5 inserting itself names one block.
  EXPECT_EQ(nestedInsertCycleText(tree, 67, 1), expected);
  EXPECT_EQ(nestedInsertCycleText(tree, 6, 6), "block reference cycle: B5 -> B5");
}

TEST(DefinitionGraphIsAcyclic, MissingAndEmptyTargets) {
  BlockTree tree;
  const std::uint32_t a = tree.addDefinition("A", "", {});
  const std::uint32_t b = tree.addDefinition("B", "", {});
  tree.addNestedInsert(a, b, {}, "");
  tree.addNestedInsert(b, tree.addDefinition("C", "", {}), {}, "");
  EXPECT_TRUE(tree.definitionGraphIsAcyclic());
  BlockComponent* component = tree.findComponent(1);
  ASSERT_NE(component, nullptr);
  component->definitionId = 0;
  EXPECT_TRUE(tree.definitionGraphIsAcyclic()) << "definition id 0 is no edge";
  component->definitionId = 42;
  EXPECT_FALSE(tree.definitionGraphIsAcyclic()) << "an edge to a missing definition";
  EXPECT_EQ(blockGraphDefectText(tree, tree.definitionGraphDefect()),
            "block A places a missing block definition (id 42)");
  EXPECT_TRUE(BlockTree().definitionGraphIsAcyclic());
}

TEST(InstanceWorldTransform, ComposesOwnPlacementFirst) {
  BlockTree tree;
  const std::uint32_t a = tree.addDefinition("A", "", {});
  const std::uint32_t b = tree.addDefinition("B", "", {});
  const std::uint64_t component = tree.addNestedInsert(a, b, {}, "");
  AffineFunction2D rotate;  // a quarter turn about the origin
  rotate.m00 = 0;
  rotate.m10 = 1;
  rotate.m01 = -1;
  rotate.m11 = 0;
  const AffineFunction2D move = AffineFunction2D::translation({10, 0});
  const std::uint64_t top = tree.addInstance(a, rotate, 0, 0, "");
  const std::uint64_t child = tree.addInstance(b, move, top, component, "");
  EXPECT_EQ(tree.instanceWorldTransform(top), rotate);
  // The child's shift applies first, then the parent's turn: (0, 0) -> (10, 0) -> (0, 10).
  EXPECT_EQ(tree.instanceWorldTransform(child).apply({0, 0}), (Vec2{0, 10}));
  EXPECT_EQ(tree.instanceWorldTransform(0), AffineFunction2D{});
  EXPECT_EQ(tree.instanceWorldTransform(99), AffineFunction2D{});
  tree.findInstance(top)->parentInstanceId = 99;
  EXPECT_EQ(tree.instanceWorldTransform(child), AffineFunction2D{}) << "missing parent";
}

TEST(InstanceWorldTransform, ResolvesUpTo128InstancesAndStopsThere) {
  // 129 nested instances, each shifting by one unit: the innermost gets 128 shifts.
  BlockTree tree;
  const std::uint32_t d = tree.addDefinition("D", "", {});
  std::uint64_t parent = 0;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 129; ++i) {
    parent = tree.addInstance(d, AffineFunction2D::translation({1, 0}), parent, 0, "");
    ids.push_back(parent);
  }
  EXPECT_EQ(tree.instanceWorldTransform(ids[127]).tx, 128.0);
  EXPECT_EQ(tree.instanceWorldTransform(ids[128]).tx, 128.0);
  EXPECT_EQ(tree.instanceWorldTransform(ids[0]).tx, 1.0);
}

TEST(InstanceWorldTransform, ParentLoopStopsAtTheRepeat) {
  BlockTree tree;
  const std::uint32_t d = tree.addDefinition("D", "", {});
  const std::uint64_t a = tree.addInstance(d, AffineFunction2D::translation({1, 0}), 0, 0, "");
  const std::uint64_t b = tree.addInstance(d, AffineFunction2D::translation({0, 2}), a, 0, "");
  tree.findInstance(a)->parentInstanceId = b;
  AffineFunction2D scale;
  scale.m00 = 3;
  tree.findInstance(b)->placement = scale;
  // For a: P(b) after P(a), i.e. (0, 0) -> (1, 0) -> (3, 0), and no further.
  EXPECT_EQ(tree.instanceWorldTransform(a).apply({0, 0}), (Vec2{3, 0}));
}

}  // namespace
}  // namespace kv
