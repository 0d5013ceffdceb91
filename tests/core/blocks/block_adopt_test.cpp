// Adoption of records read from a native file: validation and the state after success.
#include "core/blocks/block_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace kv {
namespace {

// Builds block records by hand, as a loader would, and hands them to
// BlockTree::adoptLoadedRecords. A consistent set must replace the whole tree and move its id
// counters past the largest loaded values, while an inconsistent one must be refused with the tree
// left as it was. The small builder functions fill only the fields the checks depend on, and
// Loaded combines them into a valid set that the tests adopt as it is or alter first. Lookups
// after adoption and after removals then show that the indexes match the records.
BlockComponent entityComponent(std::uint64_t id, std::uint64_t entity) {
  BlockComponent c;
  c.componentId = id;
  c.entityId = entity;
  return c;
}

// The component refers to a definition instead of an entity; the kind tells the two apart, so it
// has to be set along with definitionId.
BlockComponent nestedInsert(std::uint64_t id, std::uint32_t definition) {
  BlockComponent c;
  c.componentId = id;
  c.kind = kBlockComponentNestedInsert;
  c.definitionId = definition;
  c.name = "INSERT";
  return c;
}

BlockDefinition definition(std::uint32_t id, std::string name,
                           std::vector<BlockComponent> components) {
  BlockDefinition d;
  d.id = id;
  d.name = std::move(name);
  d.components = std::move(components);
  return d;
}

// The sequence is ten times the id, so a counter that mixed up the two would show: ids 5 and 9
// have sequences 50 and 90. A parent of 0 means a top-level instance.
BlockInstance instance(std::uint64_t id, std::uint32_t definitionId, std::uint64_t branch,
                       std::uint64_t parent = 0, std::uint64_t component = 0) {
  BlockInstance i;
  i.instanceId = id;
  i.sequence = id * 10;
  i.branch = branch;
  i.definitionId = definitionId;
  i.parentInstanceId = parent;
  i.parentComponentId = component;
  return i;
}

// A consistent set: DOOR (7) places FRAME (3) through component 20; instance 5 of DOOR with
// child 9 of FRAME for that component.
struct Loaded {
  std::vector<BlockDefinition> definitions{
      definition(7, "DOOR", {entityComponent(11, 100), nestedInsert(20, 3)}),
      definition(3, "FRAME", {entityComponent(12, 101)})};
  std::vector<BlockInstance> instances{instance(5, 7, 40), instance(9, 3, 41, 5, 20)};
};

TEST(AdoptLoadedRecords, ValidRecordsReplaceTheTreeAndMoveTheCounters) {
  BlockTree tree;
  const std::uint32_t old = tree.addDefinition("OLD", "", {});
  const std::uint64_t oldInstance = tree.addInstance(old, {}, 0, 0, "");
  // The matrix content is irrelevant. It only gives the old instance a stored 3D transform, so
  // that its disappearance can be checked after adoption.
  Matrix4 matrix{};
  ASSERT_TRUE(tree.setInstanceTransform3d(oldInstance, matrix));
  const std::uint64_t revision = tree.revision();

  Loaded loaded;
  ASSERT_TRUE(tree.adoptLoadedRecords(std::move(loaded.definitions), std::move(loaded.instances)));
  EXPECT_NE(tree.revision(), revision);
  EXPECT_EQ(tree.findDefinition(old), nullptr);
  EXPECT_EQ(tree.instanceTransform3d(oldInstance), nullptr);
  EXPECT_EQ(tree.findDefinition(7)->name, "DOOR");
  EXPECT_EQ(tree.findComponent(20)->definitionId, 3u);
  EXPECT_EQ(tree.findChildInstance(5, 20), 9u);
  // Parent 0 lists the top-level instances. Instance 9 is missing from it because it hangs below
  // instance 5.
  EXPECT_EQ(tree.childInstances(0), std::vector<std::uint64_t>{5});
  EXPECT_TRUE(tree.definitionGraphIsAcyclic());

  // Each counter continues from its own largest loaded value: definition 7 gives 8, component 20
  // gives 21, instance 9 gives 10, sequence 90 gives 91 and branch 41 gives 42.
  EXPECT_EQ(tree.addDefinition("NEXT", "", {}), 8u);
  EXPECT_EQ(tree.addComponent(8, 1, "", ""), 21u);
  const std::uint64_t next = tree.addInstance(8, {}, 0, 0, "");
  EXPECT_EQ(next, 10u);
  EXPECT_EQ(tree.findInstance(next)->sequence, 91u);
  EXPECT_EQ(tree.findInstance(next)->branch, 42u);
}

TEST(AdoptLoadedRecords, EmptyRecordsRestartTheCounters) {
  BlockTree tree;
  tree.addDefinition("OLD", "", {});
  ASSERT_TRUE(tree.adoptLoadedRecords({}, {}));
  EXPECT_TRUE(tree.definitions().empty());
  // OLD had taken id 1. Getting 1 again shows that the counter restarts instead of carrying on
  // from the replaced tree.
  EXPECT_EQ(tree.addDefinition("A", "", {}), 1u);
}

// Each case breaks one rule in an otherwise valid set, so the refusal can be traced to that rule.
TEST(AdoptLoadedRecords, InconsistentRecordsLeaveTheTreeUnchanged) {
  struct Case {
    const char* name;
    std::function<void(Loaded&)> spoil;
  };
  const Case cases[] = {
      {"definition id 0", [](Loaded& l) { l.definitions[1].id = 0; }},
      {"repeated definition id", [](Loaded& l) { l.definitions[1].id = 7; }},
      {"component id 0", [](Loaded& l) { l.definitions[1].components[0].componentId = 0; }},
      {"component id repeated across definitions",
       [](Loaded& l) { l.definitions[1].components[0].componentId = 11; }},
      {"nested insert of a missing definition",
       [](Loaded& l) { l.definitions[0].components[1].definitionId = 4; }},
      {"nested insert of definition 0",
       [](Loaded& l) { l.definitions[0].components[1].definitionId = 0; }},
      {"dynamic source is itself",
       [](Loaded& l) { l.definitions[1].dynamicSourceDefinitionId = 3; }},
      {"dynamic source is missing",
       [](Loaded& l) { l.definitions[1].dynamicSourceDefinitionId = 8; }},
      {"dynamic source is anonymous",
       [](Loaded& l) {
         l.definitions[0].name = "XR$0123456789ABCDEF$*U1";
         l.definitions[1].dynamicSourceDefinitionId = 7;
       }},
      {"dynamic source has a source",
       [](Loaded& l) {
         // FRAME names DOOR as its source while DOOR names FRAME. A source must be a definition
         // without a source of its own, so chains and loops of sources are both ruled out.
         l.definitions[0].dynamicSourceDefinitionId = 3;
         l.definitions[1].dynamicSourceDefinitionId = 7;
       }},
      {"instance id 0", [](Loaded& l) { l.instances[1].instanceId = 0; }},
      {"sequence 0", [](Loaded& l) { l.instances[1].sequence = 0; }},
      {"branch 0", [](Loaded& l) { l.instances[1].branch = 0; }},
      {"shared branch", [](Loaded& l) { l.instances[1].branch = 40; }},
      {"repeated instance id", [](Loaded& l) { l.instances[1].instanceId = 5; }},
      {"missing definition", [](Loaded& l) { l.instances[0].definitionId = 4; }},
      {"missing parent instance", [](Loaded& l) { l.instances[1].parentInstanceId = 6; }},
      {"missing parent component", [](Loaded& l) { l.instances[1].parentComponentId = 21; }},
      {"largest definition id",
       [](Loaded& l) {
         // The references to FRAME are changed along with its id, so the set stays consistent and
         // only the value is at issue: after the maximum there is no next id to hand out.
         l.definitions[1].id = std::numeric_limits<std::uint32_t>::max();
         l.definitions[0].components[1].definitionId = l.definitions[1].id;
         l.instances[1].definitionId = l.definitions[1].id;
       }},
      {"largest branch",
       [](Loaded& l) { l.instances[1].branch = std::numeric_limits<std::uint64_t>::max(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockTree tree;
    const std::uint32_t kept = tree.addDefinition("KEPT", "", {});
    const std::uint64_t keptInstance = tree.addInstance(kept, {}, 0, 0, "");
    const std::uint64_t revision = tree.revision();
    const std::uint64_t stamp = tree.revisionStamp();
    Loaded loaded;
    c.spoil(loaded);
    EXPECT_FALSE(
        tree.adoptLoadedRecords(std::move(loaded.definitions), std::move(loaded.instances)));
    // The revision and its stamp must stay put as well, since a refused load is no change to the
    // tree.
    EXPECT_EQ(tree.revision(), revision);
    EXPECT_EQ(tree.revisionStamp(), stamp);
    ASSERT_EQ(tree.definitions().size(), 1u);
    EXPECT_EQ(tree.findDefinition(kept)->name, "KEPT");
    EXPECT_NE(tree.findInstance(keptInstance), nullptr);
    // KEPT has id 1, so the next id is 2. The refused records, with definition ids as high as 7 or
    // more, have not moved the counter.
    EXPECT_EQ(tree.addDefinition("NEXT", "", {}), 2u);
  }
}

// A file may hold ids anywhere in their range: far apart, near 2^32 and 2^63, or the largest it
// may. Each is found, the neighbours are not, and removals re-index what stays.
TEST(AdoptLoadedRecords, FarApartIdsAreFoundRemovedAndReindexed) {
  constexpr std::uint32_t kFarDefinition = std::numeric_limits<std::uint32_t>::max() - 1;
  // One below the maximum is the largest id that can be adopted, as it leaves exactly one value
  // for the counter to give out.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max() - 1;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  constexpr std::uint64_t kPast32 = std::uint64_t{1} << 32;
  constexpr std::uint64_t kNested = (std::uint64_t{1} << 40) + 1;
  std::vector<BlockDefinition> definitions{
      definition(kFarDefinition, "FAR",
                 {entityComponent(kHalf, 100), entityComponent(kLargest, 101),
                  entityComponent(kPast32, 102)}),
      definition(2, "NEAR", {entityComponent(1, 200), nestedInsert(kNested, kFarDefinition)})};
  // For the large ids the helper's sequence wraps around but stays nonzero, as adoption requires:
  // (2^63 + 5) * 10 becomes 50, and (2^64 - 2) * 10 becomes 2^64 - 20.
  std::vector<BlockInstance> instances{instance(kHalf + 5, 2, 1),
                                       instance(kLargest, kFarDefinition, 2, kHalf + 5, kNested),
                                       instance(3, kFarDefinition, 3)};
  BlockTree tree;
  ASSERT_TRUE(tree.adoptLoadedRecords(std::move(definitions), std::move(instances)));

  EXPECT_EQ(tree.findDefinition(kFarDefinition)->name, "FAR");
  EXPECT_EQ(tree.findDefinition(kFarDefinition - 1), nullptr);
  EXPECT_EQ(tree.findDefinition(2)->name, "NEAR");
  EXPECT_TRUE(tree.definitionGraphIsAcyclic());
  const std::pair<std::uint64_t, std::uint64_t> componentEntities[] = {
      {kHalf, 100}, {kLargest, 101}, {kPast32, 102}, {1, 200}};
  for (const auto& [component, entity] : componentEntities) {
    ASSERT_NE(tree.findComponent(component), nullptr) << component;
    EXPECT_EQ(tree.findComponent(component)->entityId, entity) << component;
  }
  // Neighbours of existing ids must miss, which a lookup that only finds the nearest id or drops
  // high bits could get wrong.
  EXPECT_EQ(tree.findComponent(kHalf + 1), nullptr);
  EXPECT_EQ(tree.findComponent(kPast32 - 1), nullptr);
  EXPECT_EQ(tree.findInstance(kLargest)->parentInstanceId, kHalf + 5);
  EXPECT_EQ(tree.findInstance(kHalf + 4), nullptr);
  EXPECT_EQ(tree.findChildInstance(kHalf + 5, kNested), kLargest);
  EXPECT_EQ(tree.instanceCountOf(kFarDefinition), 2u);
  // The copy is taken before the removals, so the later checks on it show that it shares no state
  // with the tree.
  const BlockTree copy = tree;
  EXPECT_EQ(copy.findComponent(kLargest)->entityId, 101u);
  EXPECT_EQ(copy.findInstance(kHalf + 5)->definitionId, 2u);

  // The components after the removed one move up, and so do the instances after removed ones.
  ASSERT_TRUE(tree.removeComponentsReferencing(kFarDefinition, 100));
  const BlockDefinition& far = *tree.findDefinition(kFarDefinition);
  EXPECT_EQ(tree.findComponent(kHalf), nullptr);
  // Comparing addresses proves that the index leads to the record's new slot: kLargest has moved
  // from position 1 to 0, and kPast32 from 2 to 1.
  EXPECT_EQ(tree.findComponent(kLargest), &far.components[0]);
  EXPECT_EQ(tree.findComponent(kPast32), &far.components[1]);
  ASSERT_TRUE(tree.removeInstance(kHalf + 5));
  EXPECT_EQ(tree.findInstance(kHalf + 5), nullptr);
  // Removing the parent takes its child along, although only the parent was named.
  EXPECT_EQ(tree.findInstance(kLargest), nullptr);
  // Instance 3 was third in the list and is now first, as both instances before it are gone.
  EXPECT_EQ(tree.findInstance(3), &tree.instances()[0]);
  EXPECT_EQ(tree.instanceCountOf(kFarDefinition), 1u);
  EXPECT_EQ(tree.instanceCountOf(2), 0u);
  EXPECT_EQ(copy.instanceCountOf(kFarDefinition), 2u);

  // New ids continue after the largest, up to the last of each range.
  const std::uint64_t added = tree.addComponent(2, 300, "", "");
  // This is the maximum 64-bit value, the last component id there is. The definition added below
  // likewise takes the last 32-bit id.
  EXPECT_EQ(added, kLargest + 1);
  EXPECT_EQ(tree.findComponent(added)->entityId, 300u);
  EXPECT_EQ(tree.addDefinition("LAST", "", {}), kFarDefinition + 1);
  EXPECT_EQ(tree.findDefinition(kFarDefinition + 1)->name, "LAST");
}

TEST(AdoptLoadedRecords, CyclesAreLeftToTheGraphTest) {
  Loaded loaded;
  // FRAME now places DOOR, which already places FRAME, giving the ring 7 -> 3 -> 7. Every
  // reference still resolves, so adoption succeeds, and callers have to ask
  // definitionGraphIsAcyclic separately.
  loaded.definitions[1].components.push_back(nestedInsert(30, 7));
  BlockTree tree;
  ASSERT_TRUE(tree.adoptLoadedRecords(std::move(loaded.definitions), std::move(loaded.instances)));
  EXPECT_FALSE(tree.definitionGraphIsAcyclic());
}

}  // namespace
}  // namespace kv
