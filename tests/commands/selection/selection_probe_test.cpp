// Selection probes: selected ancestors, BLOCKEDIT component picks, the selected-set cache and the
// imported-leaf match.
#include <gtest/gtest.h>

#include <vector>

#include "commands/selection/selection_probe.h"
#include "document/document.h"

namespace kv {
namespace {

// A chain of instances, each placed through a nested insert of its parent's definition.
std::vector<std::uint64_t> instanceChain(Document& doc, int levels) {
  std::vector<std::uint32_t> definitions;
  for (int i = 0; i < levels; ++i)
    definitions.push_back(doc.blocks.addDefinition("D", "", {}));
  std::vector<std::uint64_t> components;
  // Definition i gets a nested insert of definition i + 1, so the last definition has none and
  // there is one insert fewer than levels.
  for (int i = 0; i + 1 < levels; ++i) {
    components.push_back(
        doc.blocks.addNestedInsert(definitions[i], definitions[i + 1], AffineFunction2D{}, ""));
  }
  std::vector<std::uint64_t> chain{doc.blocks.addInstance(definitions[0], {}, 0, 0, "")};
  // components[i - 1] is the insert inside definitions[i - 1] that places definitions[i], so
  // parent, component and definition must all come from neighbouring levels.
  for (int i = 1; i < levels; ++i) {
    chain.push_back(
        doc.blocks.addInstance(definitions[i], {}, chain.back(), components[i - 1], ""));
  }
  return chain;
}

TEST(SelectionProbe, SelectedAncestorWithinTheWalkBound) {
  Document doc;
  // 301 levels give indexes 0 to 300, which puts chain[300] exactly 300 parents below the selected
  // chain[0].
  const std::vector<std::uint64_t> chain = instanceChain(doc, 301);
  doc.selectedInstances.push_back(chain[0]);
  struct Case {
    const char* name;
    std::uint64_t instance;
    bool inside;
  };
  const Case cases[] = {
      {"the selected instance itself", chain[0], true},
      {"grandchild of the selected instance", chain[2], true},
      {"300 levels below", chain[300], false},
      {"drawn through no instance", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new probe for each case keeps the first call from being answered out of an earlier case's
    // cache.
    SelectionProbe probe(doc);
    EXPECT_EQ(probe.insideSelectedBlock(1, c.instance), c.inside);
    // The cached answer for the same instance is the same.
    EXPECT_EQ(probe.insideSelectedBlock(2, c.instance), c.inside);
  }
}

TEST(SelectionProbe, BlockEditCountsSelectedComponentsOfTheEditedInstance) {
  Document doc;
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  const std::uint64_t member = doc.store.addLine(a, b, doc.defaultEntityStyle());
  const std::uint64_t other = doc.store.addLine(a, b, doc.defaultEntityStyle());
  const std::uint32_t definition = doc.blocks.createDefinitionWithMembers("E", {member});
  const std::uint64_t edited = doc.blocks.addInstance(definition, {}, 0, 0, "");
  const std::uint64_t sibling = doc.blocks.addInstance(definition, {}, 0, 0, "");
  doc.selectedEntities = {member, other};

  SelectionProbe outside(doc);
  // The member is selected, but with no BLOCKEDIT open that does not count: the instance it is
  // drawn through is not selected itself.
  EXPECT_FALSE(outside.insideSelectedBlock(member, edited));

  doc.blockEditStack.push_back(edited);
  // Made after the stack changes, so the result does not depend on when a probe reads the stack.
  SelectionProbe probe(doc);
  EXPECT_TRUE(probe.insideSelectedBlock(member, edited));
  // The sibling draws the same member from the same definition, so the answer has to depend on the
  // instance and not on the entity id alone.
  EXPECT_FALSE(probe.insideSelectedBlock(member, sibling));
  // This line is selected too, but it is not a member of the edited definition.
  EXPECT_FALSE(probe.insideSelectedBlock(other, edited));
  doc.selectedEntities = {other};
  // The same probe answered true for this pair above, so its answer must follow the present
  // selectedEntities.
  EXPECT_FALSE(probe.insideSelectedBlock(member, edited));
}

TEST(SelectionProbe, InstanceLockedFollowsTheTree) {
  Document doc;
  const std::vector<std::uint64_t> chain = instanceChain(doc, 3);
  doc.blocks.findInstance(chain[0])->locked = 1;
  SelectionProbe probe(doc);
  // The lock is set on the root alone; chain[2] reports it from two levels up.
  EXPECT_TRUE(probe.instanceLocked(chain[2]));
  EXPECT_FALSE(probe.instanceLocked(0));
}

TEST(SelectedSetCache, DropsErasedEntitiesAndFollowsTheSelection) {
  Document doc;
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  const std::uint64_t kept = doc.store.addLine(a, b, doc.defaultEntityStyle());
  const std::uint64_t erased = doc.store.addLine(a, b, doc.defaultEntityStyle());
  doc.selectedEntities = {kept, erased};
  SelectedSetCache cache;
  EXPECT_EQ(cache.get(doc).size(), 2u);

  // Erasing leaves both ids in selectedEntities, so the cache has to notice the change in the
  // store and not just a change of the list.
  ASSERT_TRUE(doc.store.eraseEntity(erased));
  const auto& afterErase = cache.get(doc);
  EXPECT_EQ(afterErase.size(), 1u);
  EXPECT_TRUE(afterErase.contains(kept));

  doc.selectedEntities = {};
  EXPECT_TRUE(cache.get(doc).empty());
}

TEST(SelectionSignature, SeparatesTheThreeLists) {
  Document entity;
  entity.selectedEntities = {7};
  Document instance;
  instance.selectedInstances = {7};
  // Both documents hold the single id 7 in different lists, so a signature made from the ids alone
  // would be equal here.
  EXPECT_NE(selectionSignature(entity), selectionSignature(instance));
  EXPECT_NE(selectionSignature(entity), selectionSignature(Document{}));
}

TEST(SemanticLeafSelection, MatchesByKeyThenLeafThenSource) {
  Document doc;
  DwgSemanticSelectionRef keyed;
  keyed.sourceId = 100;
  keyed.leafId = 5;
  keyed.leafKey = 900;
  DwgSemanticSelectionRef wholeSource;
  // Leaf id and key keep their defaults, which makes this reference stand for the whole source.
  wholeSource.sourceId = 200;
  doc.selectedSemantic = {keyed, wholeSource};
  struct Case {
    const char* name;
    std::uint64_t source, leaf, key;
    bool selected;
  };
  const Case cases[] = {
      {"same key", 1, 1, 900, true},
      {"other key, same leaf id", 1, 5, 901, true},
      {"other leaf id", 100, 6, 0, false},
      {"whole source by source id", 200, 0, 0, true},
      {"whole source of another source", 300, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Source 1, leaf 5, key 901 misses key 900 but meets leaf id 5, so it is selected although the
    // source differs. Source 100, leaf 6 is not: the keyed reference names a leaf, so sharing its
    // source is not enough.
    EXPECT_EQ(isSemanticLeafSelected(doc, c.source, c.leaf, c.key), c.selected);
  }
}

}  // namespace
}  // namespace kv
