// Merging a found selection into the document: the three modes, the outlines kept for STRETCH
// and the same-leaf rule.
#include "commands/selection/apply_selection.h"

#include <gtest/gtest.h>

#include "document/document.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;
using Outline = std::vector<Vec2>;

BoundsSelection selectionOf(Ids entities, Ids instances, std::optional<Outline> polygon) {
  BoundsSelection selection;
  selection.entityIds = std::move(entities);
  selection.instanceIds = std::move(instances);
  selection.polygon = std::move(polygon);
  return selection;
}

DwgSemanticSelectionRef leaf(std::uint64_t source, std::uint64_t id, std::uint64_t key,
                             Aabb2 bounds = Aabb2{0, 0, 1, 1}) {
  DwgSemanticSelectionRef ref;
  ref.sourceId = source;
  ref.leafId = id;
  ref.leafKey = key;
  ref.bounds = bounds;
  return ref;
}

const Outline kBox{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const Outline kOther{{5, 5}, {6, 5}, {6, 6}};

TEST(ApplySelection, AddKeepsFirstOutlinesAndAWindowDropsThem) {
  Document document;
  applySelection(document, selectionOf({1, 2}, {7}, kBox), SelectionApplyMode::Add);
  applySelection(document, selectionOf({2, 3}, {}, kOther), SelectionApplyMode::Add);
  EXPECT_EQ(document.selectedEntities, (Ids{1, 2, 3}));
  EXPECT_EQ(document.entitySelectionPolygons.at(2), (std::vector<Outline>{kBox}));
  EXPECT_EQ(document.entitySelectionPolygons.at(3), (std::vector<Outline>{kOther}));
  EXPECT_EQ(document.instanceSelectionPolygons.at(7), (std::vector<Outline>{kBox}));
  applySelection(document, selectionOf({1}, {}, std::nullopt), SelectionApplyMode::Add);
  EXPECT_FALSE(document.entitySelectionPolygons.contains(1));
  EXPECT_EQ(document.selectedEntities, (Ids{1, 2, 3}));
}

TEST(ApplySelection, ReplaceAndRemove) {
  Document document;
  document.setEntitySelection({4, 5, 4});
  applySelection(document, selectionOf({5, 4}, {}, std::nullopt), SelectionApplyMode::Remove);
  EXPECT_TRUE(document.selectedEntities.empty());
  applySelection(document, selectionOf({1}, {2}, kBox), SelectionApplyMode::Replace);
  applySelection(document, BoundsSelection{}, SelectionApplyMode::Replace);
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_TRUE(document.selectedInstances.empty());
  EXPECT_TRUE(document.entitySelectionPolygons.empty());
  EXPECT_TRUE(document.instanceSelectionPolygons.empty());
  applySelection(document, selectionOf({1}, {2}, kBox), SelectionApplyMode::Add);
  const Document copy(document);
  EXPECT_EQ(copy.entitySelectionPolygons, document.entitySelectionPolygons);
  EXPECT_EQ(copy.instanceSelectionPolygons.size(), 1u);
  document.clearSelection();
  EXPECT_TRUE(document.entitySelectionPolygons.empty());
}

TEST(ApplySelection, LeavesMergeByTheSameLeafRule) {
  Document document;
  BoundsSelection first;
  first.semanticRefs = {leaf(10, 0, 5), leaf(11, 3, 0)};
  applySelection(document, first, SelectionApplyMode::Add);
  BoundsSelection again;
  again.semanticRefs = {leaf(99, 8, 5, Aabb2{2, 2, 4, 4})};
  applySelection(document, again, SelectionApplyMode::Add);
  ASSERT_EQ(document.selectedSemantic.size(), 2u);
  EXPECT_EQ(document.selectedSemantic[0].bounds, (Aabb2{0, 0, 4, 4}));
  EXPECT_EQ(document.selectedSemantic[0].sourceId, 10u);
  BoundsSelection removed;
  removed.semanticRefs = {leaf(0, 3, 0)};
  applySelection(document, removed, SelectionApplyMode::Remove);
  ASSERT_EQ(document.selectedSemantic.size(), 1u);
}

TEST(IsSameLeaf, KeyThenLeafIdThenSource) {
  EXPECT_TRUE(isSameLeaf(leaf(1, 2, 9), leaf(3, 4, 9)));
  EXPECT_FALSE(isSameLeaf(leaf(1, 2, 9), leaf(1, 2, 8)));
  EXPECT_TRUE(isSameLeaf(leaf(1, 2, 0), leaf(5, 2, 9)));
  EXPECT_FALSE(isSameLeaf(leaf(1, 0, 0), leaf(1, 2, 0)));
  EXPECT_TRUE(isSameLeaf(leaf(1, 0, 0), leaf(1, 0, 0)));
  EXPECT_FALSE(isSameLeaf(leaf(1, 0, 0), leaf(2, 0, 0)));
}

}  // namespace
}  // namespace kv
