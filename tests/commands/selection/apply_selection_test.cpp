// Merging a found selection into the document: the three modes, the outlines kept for STRETCH
// and the same-leaf rule.
#include "commands/selection/apply_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "document/document.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;
using Outline = std::vector<Vec2>;

// Checks how a found selection is merged into the document's selected entities, instances and
// leaves, and which crossing outlines stay with them. Small fixed cases show each mode by itself;
// then a long random run plays the same steps through applySelection and through a plain list
// merge and compares both after every step. The polygon passed here decides the kind of selection:
// with one it acts as a crossing, without one as a window.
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
  // Entity 2 was found by both crossings but keeps only the outline of the first; the second is
  // not appended.
  EXPECT_EQ(document.entitySelectionPolygons.at(2), (std::vector<Outline>{kBox}));
  EXPECT_EQ(document.entitySelectionPolygons.at(3), (std::vector<Outline>{kOther}));
  EXPECT_EQ(document.instanceSelectionPolygons.at(7), (std::vector<Outline>{kBox}));
  // Entity 1 is already selected, so finding it again in a window leaves the list as it is and
  // only takes its outline away.
  applySelection(document, selectionOf({1}, {}, std::nullopt), SelectionApplyMode::Add);
  EXPECT_FALSE(document.entitySelectionPolygons.contains(1));
  EXPECT_EQ(document.selectedEntities, (Ids{1, 2, 3}));
}

TEST(ApplySelection, ReplaceAndRemove) {
  Document document;
  // The repeated 4 shows that Remove takes out every copy of an id, not just the first.
  document.setEntitySelection({4, 5, 4});
  applySelection(document, selectionOf({5, 4}, {}, std::nullopt), SelectionApplyMode::Remove);
  EXPECT_TRUE(document.selectedEntities.empty());
  applySelection(document, selectionOf({1}, {2}, kBox), SelectionApplyMode::Replace);
  // Replacing with an empty selection clears the ids and also the outlines kept for them.
  applySelection(document, BoundsSelection{}, SelectionApplyMode::Replace);
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_TRUE(document.selectedInstances.empty());
  EXPECT_TRUE(document.entitySelectionPolygons.empty());
  EXPECT_TRUE(document.instanceSelectionPolygons.empty());
  applySelection(document, selectionOf({1}, {2}, kBox), SelectionApplyMode::Add);
  // A copied document must carry the outlines along with the selected ids.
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
  // Key 5 makes this the first leaf again, although source and leaf id differ. The held leaf keeps
  // its source 10 and its box grows from (0,0)-(1,1) to (0,0)-(4,4).
  again.semanticRefs = {leaf(99, 8, 5, Aabb2{2, 2, 4, 4})};
  applySelection(document, again, SelectionApplyMode::Add);
  ASSERT_EQ(document.selectedSemantic.size(), 2u);
  EXPECT_EQ(document.selectedSemantic[0].bounds, (Aabb2{0, 0, 4, 4}));
  EXPECT_EQ(document.selectedSemantic[0].sourceId, 10u);
  BoundsSelection removed;
  // With key 0 the leaf id 3 decides, so the leaf from source 11 is removed even though the source
  // here is 0.
  removed.semanticRefs = {leaf(0, 3, 0)};
  applySelection(document, removed, SelectionApplyMode::Remove);
  ASSERT_EQ(document.selectedSemantic.size(), 1u);
}

// The merge as a plain search of the lists, which the hashed merge must follow exactly.
struct ListMerge {
  Ids entities;
  std::vector<DwgSemanticSelectionRef> leaves;

  void apply(const BoundsSelection& found, SelectionApplyMode mode) {
    const auto has = [](const Ids& ids, std::uint64_t id) {
      return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // Replace copies the found lists as they are, without dropping repeats or merging leaves.
    if (mode == SelectionApplyMode::Replace) {
      entities = found.entityIds;
      leaves = found.semanticRefs;
      return;
    }
    if (mode == SelectionApplyMode::Remove) {
      std::erase_if(entities, [&](std::uint64_t id) { return has(found.entityIds, id); });
      for (const DwgSemanticSelectionRef& ref : found.semanticRefs)
        std::erase_if(leaves, [&](const DwgSemanticSelectionRef& h) { return isSameLeaf(h, ref); });
      return;
    }
    for (const std::uint64_t id : found.entityIds) {
      if (!has(entities, id)) entities.push_back(id);
    }
    for (const DwgSemanticSelectionRef& ref : found.semanticRefs) {
      // The first match in list order takes the bounds. That order matters because the rule is not
      // transitive: a leaf with key 0 and leaf id 2 matches held leaves with keys 5 and 9 that
      // both have leaf id 2, while those two do not match each other.
      const auto held = std::find_if(leaves.begin(), leaves.end(),
                                     [&](const auto& h) { return isSameLeaf(h, ref); });
      if (held == leaves.end()) {
        leaves.push_back(ref);
      } else {
        held->bounds.include(ref.bounds);
      }
    }
  }
};

// Narrow ranges make repeats, shared keys, leaf ids and sources common.
TEST(ApplySelection, HashedMergeFollowsTheListMerge) {
  // The fixed seed repeats the same sequence on each run, so the step number printed on failure
  // can be reached again.
  std::mt19937_64 random(71);
  std::uniform_int_distribution<std::uint64_t> small(0, 12);
  std::uniform_int_distribution<int> pick(0, 5);
  Document document;
  ListMerge reference;
  for (int step = 0; step < 3000; ++step) {
    BoundsSelection found;
    // The count is drawn once, as the loop's start value, so a step finds 0 to 5 entities. Adding
    // 1 keeps the ids in 1 to 13, clear of 0.
    for (int i = pick(random); i > 0; --i)
      found.entityIds.push_back(small(random) + 1);
    for (int i = pick(random); i > 0; --i) {
      const double x = static_cast<double>(small(random));
      // Sources run from 1 to 4, leaf ids and keys from 0 to 2. Zeros are frequent, so matches by
      // key, by leaf id and by source all come up.
      found.semanticRefs.push_back(leaf(small(random) % 4 + 1, small(random) % 3, small(random) % 3,
                                        Aabb2{x, x, x + 1, x + 2}));
    }
    const int m = pick(random);
    // Of the six values, 0 replaces, 1 and 2 remove, and 3 to 5 add, so the lists have time to
    // grow between replacements.
    const SelectionApplyMode mode = m == 0   ? SelectionApplyMode::Replace
                                    : m <= 2 ? SelectionApplyMode::Remove
                                             : SelectionApplyMode::Add;
    applySelection(document, found, mode);
    reference.apply(found, mode);
    // The lists are compared element by element, so the order of selection has to agree too.
    ASSERT_EQ(document.selectedEntities, reference.entities) << step;
    ASSERT_EQ(document.selectedSemantic, reference.leaves) << step;
    // A replacing list is taken as found, repeats included; the set holds each id once.
    Ids distinct = document.selectedEntities;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // The equal size, together with the membership checks below, proves that the set holds exactly
    // the listed ids and no stale ones.
    ASSERT_EQ(document.selectedEntitySet.size(), distinct.size()) << step;
    for (const std::uint64_t id : distinct)
      ASSERT_TRUE(document.selectedEntitySet.contains(id)) << step;
  }
}

TEST(IsSameLeaf, KeyThenLeafIdThenSource) {
  // Two nonzero keys settle the matter alone, whether they agree, as here, or differ, as in the
  // next line.
  EXPECT_TRUE(isSameLeaf(leaf(1, 2, 9), leaf(3, 4, 9)));
  EXPECT_FALSE(isSameLeaf(leaf(1, 2, 9), leaf(1, 2, 8)));
  // One key is 0, so the keys cannot be compared and the equal leaf ids decide; the sources are
  // ignored.
  EXPECT_TRUE(isSameLeaf(leaf(1, 2, 0), leaf(5, 2, 9)));
  // A leaf id present on one side only is a mismatch, even with equal sources.
  EXPECT_FALSE(isSameLeaf(leaf(1, 0, 0), leaf(1, 2, 0)));
  // With neither keys nor leaf ids to go by, the source decides.
  EXPECT_TRUE(isSameLeaf(leaf(1, 0, 0), leaf(1, 0, 0)));
  EXPECT_FALSE(isSameLeaf(leaf(1, 0, 0), leaf(2, 0, 0)));
}

}  // namespace
}  // namespace kv
