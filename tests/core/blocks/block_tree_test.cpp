// Block tree: counters, adders and their refusals, lookups, revisions and the move.
#include "core/blocks/block_tree.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace kv {
namespace {

// Drives BlockTree through its public calls and checks, besides the results, whether the revision
// moved. The usual path is definitions first, then components or nested inserts inside them, then
// instances that name a definition and perhaps a parent instance and the component they come from.
// The records refer to each other by id, and zero stands for no record. Refused adds return zero,
// refused setters and removals return false, and addInstance throws; where a test compares the
// revision around a refusal, it must be unchanged. Records are looked up by id after a change
// instead of being held across it.
AffineFunction2D shift(double x, double y) {
  return AffineFunction2D::translation({x, y});
}

TEST(BlockTree, NewTreeHandsOutOnes) {
  BlockTree tree;
  EXPECT_EQ(tree.revision(), 1u);
  // The revision starts at a fixed 1, but the stamp's value is not fixed, so the test asks just
  // that it is not zero.
  EXPECT_NE(tree.revisionStamp(), 0u);
  const std::uint32_t d = tree.addDefinition("DOOR", "1A", {1, 2});
  EXPECT_EQ(d, 1u);
  // Definitions, components and instances count their ids separately, so the first of each kind
  // gets 1.
  EXPECT_EQ(tree.addComponent(d, 42, "c", "h"), 1u);
  EXPECT_EQ(tree.addInstance(d, {}, 0, 0, "I1"), 1u);
  const BlockInstance* instance = tree.findInstance(1);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->sequence, 1u);
  EXPECT_EQ(instance->branch, 1u);
  const BlockDefinition* definition = tree.findDefinition(d);
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->basePoint, (Vec2{1, 2}));
  EXPECT_EQ(definition->parameters, (std::array<float, 5>{100, 100, 100, 100, 50}));
}

TEST(BlockTree, EveryChangeBumpsTheRevisionAndTakesAFreshStamp) {
  BlockTree tree;
  const std::uint64_t stamp = tree.revisionStamp();
  const std::uint32_t d = tree.addDefinition("A", "", {});
  EXPECT_EQ(tree.revision(), 2u);
  EXPECT_NE(tree.revisionStamp(), stamp);
  const std::uint64_t afterAdd = tree.revisionStamp();
  // Definition 99 does not exist: the add returns 0, and neither the revision nor the stamp may
  // move.
  EXPECT_EQ(tree.addComponent(99, 1, "", ""), 0u);
  EXPECT_EQ(tree.revision(), 2u);
  EXPECT_EQ(tree.revisionStamp(), afterAdd);
  // The inner addComponent accounts for the step from 2 to 3; setting the transform adds nothing
  // to it.
  EXPECT_TRUE(tree.setComponentTransform3d(tree.addComponent(d, 5, "", ""), Matrix4{}));
  EXPECT_EQ(tree.revision(), 3u) << "3D transforms do not bump";
}

// A definition is identified by its id, so adding does not ask for a unique name. Renaming is
// stricter and refuses a name that another definition has.
TEST(BlockTree, DuplicateNamesAreAccepted) {
  BlockTree tree;
  const std::uint32_t a = tree.addDefinition("SAME", "", {});
  const std::uint32_t b = tree.addDefinition("SAME", "", {});
  EXPECT_NE(a, b);
}

TEST(BlockTree, CreateDefinitionWithMembers) {
  BlockTree tree;
  // The members are deliberately unsorted: both the id list and the components must keep the given
  // order.
  const std::uint32_t d = tree.createDefinitionWithMembers("SEL", {7, 3, 9});
  const BlockDefinition* definition = tree.findDefinition(d);
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->memberEntityIds, (std::vector<std::uint64_t>{7, 3, 9}));
  ASSERT_EQ(definition->components.size(), 3u);
  EXPECT_EQ(definition->components[1].entityId, 3u);
  EXPECT_EQ(definition->components[1].kind, kBlockComponentEntity);
  // Comparing addresses shows that the lookup returns the stored record itself and not a copy of
  // it.
  EXPECT_EQ(tree.findComponent(definition->components[2].componentId), &definition->components[2]);
}

// Components made ahead land as the same adds one by one would leave them: ids in sequence
// after those already handed out, entity kind, and each found by its id, also after the index
// had to grow.
TEST(BlockTree, AppendedComponentsMatchAddsOneByOne) {
  constexpr std::uint64_t kCount = 1000;
  BlockTree byOne;
  BlockTree ahead;
  // Both trees start alike, with the target as definition 2 and component id 1 already used, so
  // the thousand components must continue at id 2 and land behind an existing one.
  for (BlockTree* tree : {&byOne, &ahead}) {
    tree->addDefinition("OTHER", "", {});
    const std::uint32_t d = tree->addDefinition("MESH", "", {});
    ASSERT_EQ(tree->addComponent(d, 1, "FIRST", "F"), 1u);
  }
  for (std::uint64_t k = 0; k < kCount; ++k)
    byOne.addComponent(2, 100 + k, "3DM_SOURCE_OBJECT", "0f8e2a4c-51d7-4b3e-9a16-2c5d7e8f9a0b");
  std::vector<BlockComponent> made(kCount);
  for (std::uint64_t k = 0; k < kCount; ++k) {
    made[k].entityId = 100 + k;
    made[k].name = "3DM_SOURCE_OBJECT";
    made[k].handle = "0f8e2a4c-51d7-4b3e-9a16-2c5d7e8f9a0b";
  }
  // A wrong kind is planted here; the append must overwrite it, since its result is an entity
  // component whatever the caller filled in. It lands at index 8, behind the component added
  // first.
  made[7].kind = kBlockComponentNestedInsert;
  const std::uint64_t revision = ahead.revision();
  // The vector is handed over, so its contents must not be read after this call.
  EXPECT_EQ(ahead.appendEntityComponents(2, std::move(made)), kCount);
  EXPECT_GT(ahead.revision(), revision);

  const auto& expected = byOne.findDefinition(2)->components;
  const auto& appended = ahead.findDefinition(2)->components;
  ASSERT_EQ(appended.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(appended[k].componentId, expected[k].componentId);
    EXPECT_EQ(appended[k].kind, kBlockComponentEntity);
    EXPECT_EQ(appended[k].entityId, expected[k].entityId);
    EXPECT_EQ(appended[k].name, expected[k].name);
    EXPECT_EQ(appended[k].handle, expected[k].handle);
    // The address is compared for each component, so an index entry still pointing to storage from
    // before the vector grew would be caught.
    EXPECT_EQ(ahead.findComponent(expected[k].componentId), &appended[k]);
  }
  // Ids 2 to 1001 went to the appended components, so the next is 1002, even though this add goes
  // to a different definition: the counter belongs to the tree.
  EXPECT_EQ(ahead.addComponent(1, 9, "", ""), kCount + 2) << "the next id follows the appended";
}

TEST(BlockTree, AppendingToAnUnknownDefinitionOrNothingChangesNothing) {
  BlockTree tree;
  const std::uint32_t d = tree.addDefinition("A", "", {});
  const std::uint64_t revision = tree.revision();
  // Three records for an unknown definition are refused as a whole, with a count of 0. An empty
  // list for a known definition gives the same 0 and is not a change either.
  EXPECT_EQ(tree.appendEntityComponents(99, std::vector<BlockComponent>(3)), 0u);
  EXPECT_EQ(tree.appendEntityComponents(d, {}), 0u);
  EXPECT_EQ(tree.revision(), revision);
  EXPECT_TRUE(tree.findDefinition(d)->components.empty());
  // Getting id 1 here shows that the refused append of three did not advance the component
  // counter.
  EXPECT_EQ(tree.addComponent(d, 5, "", ""), 1u) << "no component id was used up";
}

TEST(BlockTree, NestedInsertRefusesSelfAndCycles) {
  BlockTree tree;
  const std::uint32_t a = tree.addDefinition("A", "", {});
  const std::uint32_t b = tree.addDefinition("B", "", {});
  const std::uint32_t c = tree.addDefinition("C", "", {});
  // A definition may not place itself, and the target must exist; both refusals come back as id 0.
  EXPECT_EQ(tree.addNestedInsert(a, a, {}, ""), 0u);
  EXPECT_EQ(tree.addNestedInsert(a, 77, {}, ""), 0u);
  const std::uint64_t ab = tree.addNestedInsert(a, b, shift(1, 0), "H");
  ASSERT_NE(ab, 0u);
  EXPECT_EQ(tree.findComponent(ab)->name, "INSERT");
  ASSERT_NE(tree.addNestedInsert(b, c, {}, ""), 0u);
  const std::uint64_t revision = tree.revision();
  // With a placing b and b placing c, an insert of a into b closes a loop of two and one into c
  // closes a loop of three. The second case needs a search through the whole chain, not just a
  // look at direct children.
  EXPECT_EQ(tree.addNestedInsert(b, a, {}, ""), 0u) << "a places b directly";
  EXPECT_EQ(tree.addNestedInsert(c, a, {}, ""), 0u) << "a reaches c through b";
  EXPECT_EQ(tree.revision(), revision);
  EXPECT_TRUE(tree.definitionGraphIsAcyclic());
  // The unchecked adder leaves out the search for cycles, even for a definition that places
  // itself, but it still refuses a target that does not exist.
  EXPECT_NE(tree.addNestedInsertUnchecked(c, a, {}, ""), 0u);
  EXPECT_NE(tree.addNestedInsertUnchecked(a, a, {}, ""), 0u);
  EXPECT_EQ(tree.addNestedInsertUnchecked(a, 77, {}, ""), 0u);
  EXPECT_FALSE(tree.definitionGraphIsAcyclic());
}

TEST(BlockTree, AddInstanceChecksInOrderAndChangesNothingWhenItThrows) {
  BlockTree tree;
  const std::uint32_t a = tree.addDefinition("A", "", {});
  const std::uint32_t b = tree.addDefinition("B", "", {});
  const std::uint32_t c = tree.addDefinition("C", "", {});
  const std::uint64_t placesB = tree.addNestedInsert(a, b, {}, "");
  const std::uint64_t entity = tree.addComponent(a, 5, "", "");
  const std::uint64_t parent = tree.addInstance(a, {}, 0, 0, "");
  struct Case {
    const char* name;
    std::uint32_t definition;
    std::uint64_t parent, component;
    const char* message;
  };
  // The rows vary what is wrong. The missing-parent row passes a component that does place b, so
  // the parent alone is at fault, and its message shows that the parent is looked up before the
  // component is judged. The last three rows share one message: a component that places another
  // definition, one that is a plain entity, and one that does not exist.
  const Case cases[] = {
      {"missing definition", 99, 0, 0, "block definition not found"},
      {"missing parent", b, 99, placesB, "parent block instance not found"},
      {"component places another definition", c, parent, placesB,
       "parent block component does not reference definition"},
      {"entity component", b, parent, entity,
       "parent block component does not reference definition"},
      {"missing component", b, parent, 99, "parent block component does not reference definition"},
  };
  // Taken after the setup, so that the comparison below covers just the refused calls: a throw
  // must come before anything is stored or counted.
  const std::uint64_t revision = tree.revision();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    try {
      tree.addInstance(k.definition, {}, k.parent, k.component, "");
      // Reached when nothing was thrown; without it such a row would pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), k.message);
    }
  }
  EXPECT_EQ(tree.revision(), revision);
  EXPECT_EQ(tree.instances().size(), 1u);

  const std::uint64_t child = tree.addInstance(b, {}, parent, placesB, "");
  EXPECT_EQ(tree.findChildInstance(parent, placesB), child);
  EXPECT_EQ(tree.childInstances(parent), std::vector<std::uint64_t>{child});
  // This instance names a component but no parent, so it is listed at the top level, after the
  // first one.
  const std::uint64_t loose = tree.addInstance(b, {}, 0, placesB, "");
  EXPECT_EQ(tree.childInstances(0), (std::vector<std::uint64_t>{parent, loose}));
  // A zero parent or a zero component finds nothing, even though the loose instance was added with
  // parent 0 and this same component.
  EXPECT_EQ(tree.findChildInstance(0, placesB), 0u);
  EXPECT_EQ(tree.findChildInstance(parent, 0), 0u);
}

TEST(BlockTree, RemoveComponentsReferencing) {
  BlockTree tree;
  // Entity 5 is listed twice, so one removal has to take out both entries, from the member ids and
  // from the components.
  const std::uint32_t d = tree.createDefinitionWithMembers("D", {5, 6, 5});
  // The id is saved because the removal moves this component from index 1 to index 0.
  const std::uint64_t keptId = tree.findDefinition(d)->components[1].componentId;
  const std::uint64_t revision = tree.revision();
  // Entity 0, an unknown definition and an entity that is not in the block all count as nothing
  // removed, so the revision stays.
  EXPECT_FALSE(tree.removeComponentsReferencing(d, 0));
  EXPECT_FALSE(tree.removeComponentsReferencing(99, 5));
  EXPECT_FALSE(tree.removeComponentsReferencing(d, 8));
  EXPECT_EQ(tree.revision(), revision);
  EXPECT_TRUE(tree.removeComponentsReferencing(d, 5));
  EXPECT_NE(tree.revision(), revision);
  const BlockDefinition* definition = tree.findDefinition(d);
  EXPECT_EQ(definition->memberEntityIds, std::vector<std::uint64_t>{6});
  ASSERT_EQ(definition->components.size(), 1u);
  // The surviving component has moved, so the lookup by id must lead to its new place.
  EXPECT_EQ(tree.findComponent(keptId), &definition->components[0]);
}

TEST(BlockTree, RenameDefinition) {
  BlockTree tree;
  const std::uint32_t door = tree.addDefinition("DOOR", "", {});
  const std::uint32_t window = tree.addDefinition("WINDOW", "", {});
  const std::uint32_t variant = tree.addDefinition("*U1", "", {});
  tree.findDefinition(variant)->dynamicSourceDefinitionId = door;
  const std::uint64_t revision = tree.revision();
  // Giving a definition the name it already has succeeds but is no change, so the revision stays.
  EXPECT_TRUE(tree.renameDefinition(door, "DOOR"));
  EXPECT_EQ(tree.revision(), revision);
  EXPECT_FALSE(tree.renameDefinition(door, "WINDOW"));
  EXPECT_FALSE(tree.renameDefinition(door, ""));
  EXPECT_FALSE(tree.renameDefinition(99, "X"));
  // A leading star would make the name anonymous, which is refused while another definition names
  // this one as its dynamic source. Window is nobody's source, so the same name is accepted for it
  // below.
  EXPECT_FALSE(tree.renameDefinition(door, "*X")) << "door is a dynamic source";
  EXPECT_TRUE(tree.renameDefinition(window, "*X"));
  // Changing just the case of its own name is not a clash with itself, and the new spelling is
  // stored.
  EXPECT_TRUE(tree.renameDefinition(door, "door"));
  EXPECT_EQ(tree.findDefinition(door)->name, "door");
  EXPECT_NE(tree.revision(), revision);
}

TEST(BlockTree, DefinitionSetters) {
  BlockTree tree;
  const std::uint32_t d = tree.addDefinition("X", "", {});
  EXPECT_FALSE(tree.setDefinitionBaseZ(d, std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(tree.setDefinitionBaseZ(d, 2.5));
  EXPECT_FALSE(tree.setDefinitionBasePoint(99, {}));
  EXPECT_TRUE(tree.setDefinitionBasePoint(d, {3, 4}));
  // The first flag says whether the definition is an external reference. When it is false, the
  // overlay flag and the path are dropped, whatever was passed.
  EXPECT_TRUE(tree.setDefinitionXrefPath(d, false, true, "ignored.dwg"));
  EXPECT_EQ(tree.findDefinition(d)->overlay, 0);
  EXPECT_EQ(tree.findDefinition(d)->referencePath, "");
  EXPECT_TRUE(tree.setDefinitionXrefPath(d, true, true, "site.dwg"));
  const std::uint64_t revision = tree.revision();
  // Setting the same reference again returns true, because the request is met, but it must not
  // bump the revision.
  EXPECT_TRUE(tree.setDefinitionXrefPath(d, true, true, "site.dwg"));
  EXPECT_EQ(tree.revision(), revision) << "unchanged reference";
  const BlockDefinition* definition = tree.findDefinition(d);
  EXPECT_EQ(definition->externalReference, 1);
  EXPECT_EQ(definition->overlay, 1);
  EXPECT_EQ(definition->referencePath, "site.dwg");
  EXPECT_EQ(definition->baseZ, 2.5);
}

TEST(BlockTree, TransformsThreeDRefuseNonFiniteValuesAndKeepTheOldMatrix) {
  BlockTree tree;
  const std::uint32_t d = tree.addDefinition("X", "", {});
  const std::uint64_t instance = tree.addInstance(d, {}, 0, 0, "");
  Matrix4 identity{};
  // placeholder
  for (int i = 0; i < 4; ++i)
    identity[i * 5] = 1;
  ASSERT_TRUE(tree.setInstanceTransform3d(instance, identity));
  Matrix4 bad = identity;
  // One NaN among sixteen finite values is enough to refuse the matrix, and the refusal must leave
  // the earlier one in place.
  bad[7] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(tree.setInstanceTransform3d(instance, bad));
  ASSERT_NE(tree.instanceTransform3d(instance), nullptr);
  EXPECT_EQ(*tree.instanceTransform3d(instance), identity);
  // No instance has the next id, and the tree has no component at all, so neither matrix has an
  // owner to belong to.
  EXPECT_FALSE(tree.setInstanceTransform3d(instance + 1, identity));
  EXPECT_FALSE(tree.setComponentTransform3d(1, identity));
}

TEST(BlockTree, MoveTakesEverythingAndKeepsTheStamp) {
  BlockTree source;
  const std::uint32_t a = source.addDefinition("A", "", {});
  const std::uint32_t b = source.addDefinition("B", "", {});
  const std::uint64_t component = source.addNestedInsert(a, b, {}, "");
  const std::uint64_t parent = source.addInstance(a, {}, 0, 0, "");
  const std::uint64_t child = source.addInstance(b, {}, parent, component, "");
  ASSERT_TRUE(source.setComponentTransform3d(component, Matrix4{}));
  const std::uint64_t revision = source.revision();
  const std::uint64_t stamp = source.revisionStamp();

  BlockTree moved(std::move(source));
  // The content is the same after the move, so the revision and the stamp go with it unchanged.
  EXPECT_EQ(moved.revision(), revision);
  EXPECT_EQ(moved.revisionStamp(), stamp);
  EXPECT_EQ(moved.findChildInstance(parent, component), child);
  EXPECT_NE(moved.componentTransform3d(component), nullptr);
  // The id counters move too: two definitions and two instances exist already, so the next of
  // either kind is 3 and no old id is given out again.
  EXPECT_EQ(moved.addDefinition("C", "", {}), 3u);
  EXPECT_EQ(moved.addInstance(b, {}, 0, 0, ""), 3u);

  // The source keeps its counters but holds no records or index entries.
  EXPECT_TRUE(source.definitions().empty());
  EXPECT_TRUE(source.instances().empty());
  EXPECT_EQ(source.findDefinition(a), nullptr);
  EXPECT_EQ(source.findComponent(component), nullptr);
  EXPECT_EQ(source.findChildInstance(parent, component), 0u);
  EXPECT_TRUE(source.childInstances(0).empty());
  EXPECT_EQ(source.componentTransform3d(component), nullptr);
  EXPECT_EQ(source.revisionStamp(), stamp);
  EXPECT_EQ(source.instanceCountOf(b), 0u);
  // The moved child and the instance added after the move make two; that later add must not show
  // in the source, which counts zero.
  EXPECT_EQ(moved.instanceCountOf(b), 2u);
}

TEST(BlockTree, InstanceCountsFollowAddsCopiesRemovalsAndReloads) {
  BlockTree tree;
  const std::uint32_t a = tree.addDefinition("A", "", {});
  const std::uint32_t b = tree.addDefinition("B", "", {});
  const std::uint64_t component = tree.addNestedInsert(a, b, {}, "");
  const std::uint64_t parent = tree.addInstance(a, {}, 0, 0, "");
  tree.addInstance(b, {}, parent, component, "");
  // A second instance of b outside the parent, so that the copies and removals below, which work
  // on the parent with its child, leave one b untouched.
  tree.addInstance(b, shift(5, 0), 0, 0, "");
  EXPECT_EQ(tree.instanceCountOf(a), 1u);
  EXPECT_EQ(tree.instanceCountOf(b), 2u);
  EXPECT_EQ(tree.instanceCountOf(99), 0u);

  const std::uint64_t copy = tree.copyInstance(parent, shift(0, 10));  // with its child
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(tree.instanceCountOf(a), 2u);
  EXPECT_EQ(tree.instanceCountOf(b), 3u);
  // The copy must own its counts: after the removal the tree has two of b, while the snapshot
  // still has three.
  const BlockTree snapshot = tree;

  ASSERT_TRUE(tree.removeInstance(parent));  // with its child
  EXPECT_EQ(tree.instanceCountOf(a), 1u);
  EXPECT_EQ(tree.instanceCountOf(b), 2u);
  EXPECT_EQ(snapshot.instanceCountOf(b), 3u);

  std::vector<BlockDefinition> definitions = snapshot.definitions();
  std::vector<BlockInstance> instances = snapshot.instances();
  instances.resize(1);  // the first A only
  BlockTree reloaded;
  // The old definition gets id 1, the same as a. If loading added to the old counts instead of
  // replacing them, a would count 2 below and not 1.
  reloaded.addInstance(reloaded.addDefinition("OLD", "", {}), {}, 0, 0, "");
  ASSERT_TRUE(reloaded.adoptLoadedRecords(std::move(definitions), std::move(instances)));
  EXPECT_EQ(reloaded.instanceCountOf(a), 1u);
  EXPECT_EQ(reloaded.instanceCountOf(b), 0u);
}

TEST(BlockTree, ACopyKeepsTheInsertsOwnStyleAndAttributes) {
  BlockTree tree;
  const std::uint32_t a = tree.addDefinition("A", "", {});
  const std::uint32_t b = tree.addDefinition("B", "", {});
  const std::uint64_t component = tree.addNestedInsert(a, b, {}, "");
  const std::uint64_t parent = tree.addInstance(a, {}, 0, 0, "");
  const std::uint64_t child = tree.addInstance(b, {}, parent, component, "");
  EntityStyle red;
  red.layerId = 2;
  red.color = 0xFF0000;
  red.flags = kStyleLinetypeByLayer;
  tree.findInstance(parent)->insertStyle = red;
  tree.findInstance(parent)->attributeValues = {{"NO", "7", 0, {}}};
  // The child gets a different layer from its parent, so a copy that handed the parent's style
  // down to the child would fail the last check.
  EntityStyle onThree;
  onThree.layerId = 3;
  tree.findInstance(child)->insertStyle = onThree;

  const std::uint64_t copy = tree.copyInstance(parent, shift(0, 10));
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(tree.findInstance(copy)->insertStyle, red);
  EXPECT_EQ(tree.findInstance(copy)->attributeValues[0].value, "7");
  // The copied child has a new id, so it is found through the copied parent.
  const std::vector<std::uint64_t> children = tree.childInstances(copy);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(tree.findInstance(children[0])->insertStyle, onThree);
}

}  // namespace
}  // namespace kv
