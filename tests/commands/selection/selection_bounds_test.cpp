// The extent of the current selection.
#include "commands/selection/selection_bounds.h"

#include <gtest/gtest.h>

#include "document/document.h"

namespace kv {
namespace {

// Builds small drawings in memory and compares selectionBounds with a box worked out by hand. The
// first test takes one line from unselected to selected to erased; its id stays in
// selectedEntities after the erase, yet no box comes back. The second fills the entity, instance
// and semantic lists at once and expects a single united box.
TEST(SelectionBounds, EmptyForNothingOrOnlyErasedEntities) {
  Document doc;
  EXPECT_FALSE(selectionBounds(doc).has_value());
  Vec2 a{0, 0};
  Vec2 b{10, 5};
  const std::uint64_t id = doc.store.addLine(a, b, doc.defaultEntityStyle());
  doc.selectedEntities = {id};
  EXPECT_EQ(selectionBounds(doc), (Aabb2{0, 0, 10, 5}));
  ASSERT_TRUE(doc.store.eraseEntity(id));
  EXPECT_FALSE(selectionBounds(doc).has_value());
}

TEST(SelectionBounds, UnitesEntitiesInstanceContentAndLeaves) {
  Document doc;
  Vec2 a{0, 0};
  Vec2 b{10, 5};
  const std::uint64_t id = doc.store.addLine(a, b, doc.defaultEntityStyle());
  EntityStyle content = doc.defaultEntityStyle();
  content.flags |= kStyleNotShownAlone;
  Vec2 c{0, 0};
  Vec2 d{2, 1};
  const std::uint32_t block =
      doc.blocks.createDefinitionWithMembers("B", {doc.store.addLine(c, d, content)});
  const std::uint64_t instance =
      doc.blocks.addInstance(block, AffineFunction2D::translation({100, 0}), 0, 0, "");
  DwgSemanticSelectionRef leaf;
  leaf.sourceId = 1ull << 63 | 1;
  leaf.bounds = {-20, -30, -10, -25};
  DwgSemanticSelectionRef empty = leaf;
  empty.bounds = Aabb2::empty();
  doc.selectedEntities = {id};
  doc.selectedInstances = {instance};
  doc.selectedSemantic = {leaf, empty};
  // The leaf gives the minimum (-20, -30), the block's line ending at x 2 and moved by 100 gives
  // 102, and the plain line gives y 5. The empty leaf box must add nothing.
  EXPECT_EQ(selectionBounds(doc), (Aabb2{-20, -30, 102, 5}));
}

}  // namespace
}  // namespace kv
