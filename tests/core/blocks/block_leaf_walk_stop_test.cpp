// The block leaf walk that its visitor can end.
#include <gtest/gtest.h>

#include "core/blocks/block_leaf_walk.h"
#include "core/blocks/block_tree.h"

namespace kv {
namespace {

// Records what the walk showed and stops after the given number of calls.
class CountingVisitor final : public StoppableBlockLeafVisitor {
 public:
  explicit CountingVisitor(int callsBeforeStop) : left_(callsBeforeStop) {}
  bool enterNested(std::size_t depth) override {
    nested.push_back(depth);
    return --left_ > 0;
  }
  bool visitLeaf(const BlockLeaf& leaf) override {
    leaves.push_back(leaf.entityId);
    return --left_ > 0;
  }
  std::vector<std::size_t> nested;
  std::vector<std::uint64_t> leaves;

 private:
  int left_;
};

TEST(StoppableBlockLeafWalkTest, StopsAtTheFirstRefusal) {
  BlockTree tree;
  const std::uint32_t inner = tree.addDefinition("INNER", "", {});
  tree.addComponent(inner, 11, "", "");
  tree.addComponent(inner, 12, "", "");
  const std::uint32_t outer = tree.addDefinition("OUTER", "", {});
  tree.addNestedInsert(outer, inner, AffineFunction2D{}, "");
  tree.addComponent(outer, 21, "", "");
  const std::uint64_t instance = tree.addInstance(outer, AffineFunction2D{}, 0, 0, "");

  CountingVisitor all(100);
  EXPECT_TRUE(walkBlockLeavesUntilStopped(tree, instance, all));
  EXPECT_EQ(all.nested, std::vector<std::size_t>{1});
  EXPECT_EQ(all.leaves, (std::vector<std::uint64_t>{11, 12, 21}));

  CountingVisitor two(2);  // the nested entry, then leaf 11 refuses
  EXPECT_FALSE(walkBlockLeavesUntilStopped(tree, instance, two));
  EXPECT_EQ(two.leaves, std::vector<std::uint64_t>{11});

  CountingVisitor none(1);  // refuses the nested entry: nothing below it, nothing after it
  EXPECT_FALSE(walkBlockLeavesUntilStopped(tree, instance, none));
  EXPECT_TRUE(none.leaves.empty());
}

}  // namespace
}  // namespace kv
