// The block leaf walk as the selection walks use it: limits, clips, attributes, nested
// instances, culling, and the extent and layer actions.
#include "commands/selection/block_content_walks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"

namespace kv {
namespace {

// Builds small block definitions in a fresh document, walks their content and checks which leaves
// come out, with what placement, clip entries and attribute value. The fixture makes the member
// lines, collects leaves from the plain walk and sets definition bounds by hand; the later tests
// call the culled walk and the extent and layer queries directly. Content has to exist before the
// definition that lists it, and a definition before the insert or instance that refers to it. An
// instance id of 0 passed to a walk or query takes in all top-level instances.
AffineFunction2D translation(double x, double y) {
  return AffineFunction2D::translation({x, y});
}

class BlockWalkTest : public ::testing::Test {
 protected:
  // The flag marks the line as block content, so it shows through an instance and not by itself.
  // The id returned is what createDefinitionWithMembers takes as a member.
  std::uint64_t contentLine(Vec2 a, Vec2 b, std::int32_t layer = 0) {
    EntityStyle style = doc.defaultEntityStyle();
    style.flags |= kStyleNotShownAlone;
    style.layerId = layer;
    return doc.store.addLine(a, b, style);
  }

  // The clip entries live only during the walk: each leaf's are copied here.
  std::vector<BlockLeaf> leavesOf(std::uint64_t instance,
                                  std::vector<std::vector<ClipStackEntry>>* clips = nullptr) {
    std::vector<BlockLeaf> leaves;
    walkBlockLeaves(doc.blocks, instance, [&](const BlockLeaf& leaf) {
      leaves.push_back(leaf);
      // Clearing the pointer keeps a stale address out of the returned copy, but clipCount keeps
      // its value, so clips are read through the clips argument. attributeValue is still a pointer
      // too: tests read it before they change the document again.
      leaves.back().clipStack = nullptr;
      if (clips != nullptr) clips->emplace_back(leaf.clipStack, leaf.clipStack + leaf.clipCount);
    });
    return leaves;
  }

  // Writes the box in the definition's own coordinates and marks it valid, so the culling tests
  // choose the size that is compared instead of relying on measured content. The definition must
  // exist, because the pointer found is used unchecked.
  void setBounds(std::uint32_t definition, float minX, float minY, float maxX, float maxY) {
    BlockDefinition* d = doc.blocks.findDefinition(definition);
    d->bounds = {minX, minY, maxX, maxY};
    d->boundsValid = 1;
  }

  Document doc;
};

TEST_F(BlockWalkTest, SelfContainingDefinitionIsEnteredOncePerPath) {
  const std::uint32_t d =
      doc.blocks.createDefinitionWithMembers("SELF", {contentLine({0, 0}, {1, 0})});
  // The definition now holds an insert of itself. The walk has to stop when it meets a definition
  // already on its current path; without that rule the line would come out again at each depth
  // down to the limit.
  doc.blocks.addNestedInsertUnchecked(d, d, translation(5, 0), "");
  const std::uint64_t first = doc.blocks.addInstance(d, translation(0, 0), 0, 0, "");
  EXPECT_EQ(leavesOf(first).size(), 1u);
  doc.blocks.addInstance(d, translation(0, 10), 0, 0, "");
  // The record of entered definitions belongs to a path and not to the whole walk. A walk-wide
  // record would drop the second instance's line and give 1.
  EXPECT_EQ(leavesOf(0).size(), 2u);  // once on each instance's path
}

TEST_F(BlockWalkTest, ChainOf70DefinitionsIsWalkedToDepth64) {
  std::vector<std::uint32_t> chain;
  for (int i = 0; i < 70; ++i) {
    chain.push_back(doc.blocks.createDefinitionWithMembers("L" + std::to_string(i),
                                                           {contentLine({0, 0}, {1, 0})}));
  }
  // The 69 inserts link L0 to L69, each shifting by 1 along x, so the line at depth k is placed at
  // (k, 0).
  for (int i = 0; i + 1 < 70; ++i)
    ASSERT_NE(doc.blocks.addNestedInsert(chain[i], chain[i + 1], translation(1, 0), ""), 0u);
  const std::uint64_t top = doc.blocks.addInstance(chain[0], translation(0, 0), 0, 0, "");
  const std::vector<BlockLeaf> leaves = leavesOf(top);
  ASSERT_EQ(leaves.size(), 65u);  // depths 0 to 64
  // The deepest line comes out last and its shift equals its depth, which shows that the walk
  // stopped after 64 inserts and that the placements added up on the way.
  EXPECT_EQ(leaves.back().placement, translation(64, 0));
}

TEST_F(BlockWalkTest, InstanceClipIsPushedOnceAndComponentClipsAddTheirOwn) {
  const std::uint32_t inner =
      doc.blocks.createDefinitionWithMembers("IN", {contentLine({0, 0}, {1, 0})});
  const std::uint32_t outer = doc.blocks.addDefinition("OUT", "", {});
  // No instance is created for this insert, so the walk enters IN on behalf of the top instance.
  const std::uint64_t component = doc.blocks.addNestedInsert(outer, inner, translation(2, 0), "");
  const std::uint64_t top = doc.blocks.addInstance(outer, translation(0, 0), 0, 0, "");
  const std::vector<Vec2> square{{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  ASSERT_TRUE(doc.blocks.setInstanceClip(top, true, false, square));
  std::vector<std::vector<ClipStackEntry>> clips;
  ASSERT_EQ(leavesOf(top, &clips).size(), 1u);
  ASSERT_EQ(clips[0].size(), 1u);  // INNER is walked in the same instance: not pushed twice
  EXPECT_EQ(clips[0][0].ownerId, top);

  // Setting the clip on the component itself gives the stack a second owner between OUT and IN.
  doc.blocks.findComponent(component)->clip = makeClipStackEntry(true, false, square, 1);
  clips.clear();
  leavesOf(top, &clips);
  // The component's clip separates the instance's own entries, so INNER's visit pushes it again.
  ASSERT_EQ(clips[0].size(), 3u);
  // The stack reads top, component, top. An entry is left out when its owner is already the last
  // one pushed, and here the last one is the component.
  EXPECT_EQ(clips[0][2].ownerId, top);
  // Bit 63 marks the owner as a component, so its number cannot equal an instance id that leaves
  // that bit clear.
  EXPECT_EQ(clips[0][1].ownerId, component | (std::uint64_t{1} << 63));
  EXPECT_EQ(clips[0][1].placement, translation(2, 0));
}

TEST_F(BlockWalkTest, AttributeEntriesPlaceTaggedEntities) {
  const std::uint64_t tagged = contentLine({0, 0}, {1, 0});
  const std::uint32_t d = doc.blocks.createDefinitionWithMembers("ATT", {tagged});
  // The line is the sole member, so it is component 0. The tag turns it from plain content into an
  // attribute definition.
  doc.blocks.findDefinition(d)->components[0].attributeTag = "TAG";
  const std::uint64_t top = doc.blocks.addInstance(d, translation(100, 0), 0, 0, "");
  // The third field of a value says whether its placement counts. With 1, the shift (0, 7) is
  // applied inside the instance at (100, 0) and gives (100, 7); with 0 the same shift is ignored
  // and the line stays at (100, 0). For a repeated tag the first entry wins, even when a later one
  // has a placement. Tags match as a whole, so TAGX does not serve TAG.
  struct Case {
    const char* name;
    std::vector<BlockAttributeValue> values;
    AffineFunction2D placement;
    std::string value;  // empty: the tagged entity is no leaf at all
  };
  const Case cases[] = {
      {"placed attribute", {{"TAG", "A", 1, translation(0, 7)}}, translation(100, 7), "A"},
      {"attribute without placement",
       {{"TAG", "B", 0, translation(0, 7)}},
       translation(100, 0),
       "B"},
      {"first entry decides",
       {{"TAG", "C", 0, {}}, {"TAG", "D", 1, translation(0, 9)}},
       translation(100, 0),
       "C"},
      // An attribute definition shows only as a value the instance gives it.
      {"other tags only", {{"TAGX", "E", 1, translation(0, 9)}}, {}, ""},
      {"no values", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.blocks.findInstance(top)->attributeValues = c.values;
    const std::vector<BlockLeaf> leaves = leavesOf(top);
    ASSERT_EQ(leaves.size(), c.value.empty() ? 0u : 1u);
    if (leaves.empty()) continue;
    EXPECT_EQ(leaves[0].placement, c.placement);
    ASSERT_NE(leaves[0].attributeValue, nullptr);
    EXPECT_EQ(*leaves[0].attributeValue, c.value);
  }
}

TEST_F(BlockWalkTest, CreatedNestedInstanceSuppliesPlacementAndAttributes) {
  const std::uint64_t tagged = contentLine({0, 0}, {1, 0});
  const std::uint32_t inner = doc.blocks.createDefinitionWithMembers("IN", {tagged});
  doc.blocks.findDefinition(inner)->components[0].attributeTag = "TAG";
  const std::uint32_t outer = doc.blocks.addDefinition("OUT", "", {});
  const std::uint64_t component = doc.blocks.addNestedInsert(outer, inner, translation(2, 0), "");
  doc.blocks.findComponent(component)->attributeValues = {{"TAG", "component", 0, {}}};
  const std::uint64_t top = doc.blocks.addInstance(outer, translation(100, 0), 0, 0, "");
  std::vector<BlockLeaf> leaves = leavesOf(top);
  ASSERT_EQ(leaves.size(), 1u);
  // The instance's 100 and the insert's 2 add up. With no created instance for the insert, the
  // value comes from the component and the leaf belongs to the top instance.
  EXPECT_EQ(leaves[0].placement, translation(102, 0));
  EXPECT_EQ(*leaves[0].attributeValue, "component");
  EXPECT_EQ(leaves[0].instanceId, top);

  // Naming the parent instance and the component ties this instance to that one insert.
  const std::uint64_t child = doc.blocks.addInstance(inner, translation(5, 0), top, component, "");
  doc.blocks.findInstance(child)->attributeValues = {{"TAG", "instance", 0, {}}};
  leaves = leavesOf(top);
  ASSERT_EQ(leaves.size(), 1u);
  // The child's placement replaces the insert's instead of adding to it: 100 + 5, not 100 + 2 + 5.
  // Its attribute values and its id take over in the same way.
  EXPECT_EQ(leaves[0].placement, translation(105, 0));
  EXPECT_EQ(*leaves[0].attributeValue, "instance");
  EXPECT_EQ(leaves[0].instanceId, child);
}

TEST_F(BlockWalkTest, CulledWalksDropSmallAndDistantSubtrees) {
  const std::uint32_t small =
      doc.blocks.createDefinitionWithMembers("SMALL", {contentLine({0, 0}, {1.5, 0})});
  setBounds(small, 0, 0, 1.5, 0.5);
  const std::uint32_t host =
      doc.blocks.createDefinitionWithMembers("HOST", {contentLine({0, 0}, {10, 0})});
  // Placed at (3, 3), the nested box covers 3 to 4.5 by 3 to 3.5, well inside the host's 10 by 4.
  doc.blocks.addNestedInsert(host, small, translation(3, 3), "");
  setBounds(host, 0, 0, 10, 4);
  doc.blocks.addInstance(host, translation(0, 0), 0, 0, "");
  const auto count = [&](const BlockLeafCulling& culling) {
    std::size_t n = 0;
    walkCulledBlockLeaves(doc.blocks, culling, [&](const BlockLeaf&) { ++n; });
    return n;
  };
  EXPECT_EQ(count({{-100, -100, 100, 100}, 0.0}), 2u);
  EXPECT_EQ(count({{-100, -100, 100, 100}, 2.0}), 1u);   // the 1.5-wide nested block goes
  EXPECT_EQ(count({{-100, -100, 100, 100}, -5.0}), 2u);  // a negative size keeps everything
  // A block as large as the limit is dropped too: the host's longer side is exactly 10.
  EXPECT_EQ(count({{-100, -100, 100, 100}, 10.0}), 0u);  // not smaller than the host either
  EXPECT_EQ(count({{50, 50, 60, 60}, 0.0}), 0u);
  EXPECT_EQ(count({{0, -1, 1, 1}, 0.0}), 1u);  // meets the host only, not the nested block
  EXPECT_EQ(count(BlockLeafCulling{}), 0u);    // an invalid query box walks nothing

  // An attribute with a placement may lie anywhere: that level is not culled.
  doc.blocks.findInstance(doc.blocks.instances()[0].instanceId)->attributeValues = {
      {"X", "", 1, translation(500, 500)}};
  // The host's line comes out although the query box is far away, but the nested block is still
  // culled, hence 1 and not 2. The tag matches no component; a value with a placement is enough.
  EXPECT_EQ(count({{50, 50, 60, 60}, 0.0}), 1u);
}

TEST_F(BlockWalkTest, CulledWalkPrunesSubtreesOutsideAKeepInsideClip) {
  const std::uint32_t far =
      doc.blocks.createDefinitionWithMembers("FAR", {contentLine({0, 0}, {1, 0})});
  setBounds(far, 0, 0, 1, 1);
  const std::uint32_t host = doc.blocks.addDefinition("HOST", "", {});
  doc.blocks.addNestedInsert(host, far, translation(50, 0), "");
  const std::uint64_t top = doc.blocks.addInstance(host, translation(0, 0), 0, 0, "");
  const std::vector<Vec2> keep{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  ASSERT_TRUE(doc.blocks.setInstanceClip(top, true, false, keep));
  std::size_t n = 0;
  // The query box contains the nested block at x 50 to 51 and the size limit is 0, so the clip,
  // which keeps 0 to 10, is what drops it.
  walkCulledBlockLeaves(doc.blocks, {{-100, -100, 100, 100}, 0.0}, [&](const BlockLeaf&) { ++n; });
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(leavesOf(top).size(), 1u);  // the plain walk still visits it
}

TEST_F(BlockWalkTest, ExtentWalkSkipsFrozenAndOffLayersAndLayerWalkFindsLayers) {
  const std::uint32_t frozen = *doc.layers.ensureLayer("FROZEN");
  const std::uint32_t off = *doc.layers.ensureLayer("OFF");
  ASSERT_TRUE(doc.layers.setLayerFrozen(frozen, true));
  ASSERT_TRUE(doc.layers.setLayerOn(off, false));
  // The long lines give a leak away: counting the frozen one would push maxX to 60, and counting
  // the off one would push maxY to 70.
  const std::uint32_t d = doc.blocks.createDefinitionWithMembers(
      "MIX",
      {contentLine({0, 0}, {1, 1}), contentLine({0, 0}, {50, 0}, static_cast<std::int32_t>(frozen)),
       contentLine({0, 0}, {0, 50}, static_cast<std::int32_t>(off))});
  const std::uint64_t top = doc.blocks.addInstance(d, translation(10, 20), 0, 0, "");
  EXPECT_EQ(blockContentExtent(doc, top), (Aabb2{10, 20, 11, 21}));
  EXPECT_EQ(blockContentExtent(doc, 0), (Aabb2{10, 20, 11, 21}));
  // An unknown instance yields an invalid box, not a box at the origin.
  EXPECT_FALSE(blockContentExtent(doc, 999).isValid());
  // Unlike the extent, the layer query also looks at content on frozen and off layers.
  EXPECT_TRUE(blockContentUsesLayer(doc, top, frozen));
  EXPECT_TRUE(blockContentUsesLayer(doc, 0, off));
  const std::uint32_t unused = *doc.layers.ensureLayer("UNUSED");
  EXPECT_FALSE(blockContentUsesLayer(doc, top, unused));
}

}  // namespace
}  // namespace kv
