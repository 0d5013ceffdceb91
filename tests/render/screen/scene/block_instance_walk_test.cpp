// The screen's walk of block instances: definition cycles and the 65-level bound, whole-instance
// culling with placed overrides, invalid bounds and clips, the clip entries of nested inserts and
// the override that matches first, read from what the canvas was asked to draw.
#include "render/screen/scene/block_instance_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/selection/selection_probe.h"
#include "core/blocks/block_records.h"
#include "document/document.h"
#include "render/screen/scene/block_component_painter.h"
#include "tests/render/screen/scene/recording_surface.h"
#include "tests/render/screen/scene/scene_fixture.h"

namespace kv::ui {
namespace {

using testing::RecordingSurface;

// The tests here build block definitions, nested inserts and placed instances in a document, then
// check what a walk over them reaches. Most run walk(), which paints through a component pass onto
// a recording surface, and count the recorded lines or read the collected texts; the others call
// visitBlockInstanceComponents with this huge box, so that the view plays no part and the visits
// themselves can be inspected. Bounds have to be refreshed after a definition's content changes,
// because whole-instance culling relies on them. The document and the text list are shared by all
// walks of one test.
constexpr Aabb2 kEverywhere{-1e6, -1e6, 1e6, 1e6};

EntityStyle walkMemberStyle() {
  EntityStyle style;
  style.flags |= kStyleNotShownAlone;
  return style;
}

// Walks painted on a recording surface of the fixture's canvas (view box x -100..100,
// y -60..60).
class BlockWalkTest : public testing::SceneFixture {
 protected:
  std::uint64_t member(Vec2 a, Vec2 b) { return doc.store.addLine(a, b, walkMemberStyle()); }

  // Refreshes the bounds at once, as they cover only the members given here; a test that adds a
  // nested insert later has to refresh them again.
  std::uint32_t define(const std::string& name, const std::vector<std::uint64_t>& members) {
    const std::uint32_t id = doc.blocks.createDefinitionWithMembers(name, members);
    doc.blocks.refreshDefinitionBounds(id, doc);
    return id;
  }

  // Each call starts with an empty surface, but texts are appended to the fixture's list, so a
  // test that walks more than once clears that list first. The tests leave the id at 0, and the
  // instance they placed is walked all the same.
  RecordingSurface walk(std::uint64_t instanceId = 0) {
    RecordingSurface surface;
    SelectionProbe selection(doc);
    const Aabb2 view = mapping.viewBox(layout.canvas);
    BlockComponentPass pass{
        doc,       renderer,
        surface,   mapping,
        view,      nullptr,
        selection, false,
        peers,     clipStacks,
        scratch,   [this](const ScreenText& text) { texts.push_back(std::string(text.text)); }};
    walkBlockInstanceComponents(doc.blocks, instanceId, view, pass);
    return surface;
  }

  // The definition must exist and hold at least one component; neither is checked here.
  const BlockComponent& firstComponent(std::uint32_t definition) {
    return doc.blocks.findDefinition(definition)->components.front();
  }

  Document doc;
  SceneViewMapping mapping{layout.canvas, {0, 0}, 1.0};
  BlockEditPeers peers;
  SceneClipStackCache clipStacks;
  SceneStrokeScratch scratch;
  std::vector<std::string> texts;
};

TEST_F(BlockWalkTest, ASelfInsertingDefinitionIsWalkedOncePerBranch) {
  const std::uint32_t self = define("SELF", {member({0, 0}, {10, 0})});
  // The insert sits 5 units higher, so following the cycle even once more would record a second
  // line.
  doc.blocks.addNestedInsertUnchecked(self, self, AffineFunction2D::translation({0, 5}), "");
  doc.blocks.addInstance(self, AffineFunction2D{}, 0, 0, "");
  EXPECT_EQ(walk().lines.size(), 1u);
}

// Each definition holds one line and inserts the next, so the number of recorded lines equals the
// number of levels drawn.
TEST_F(BlockWalkTest, OfASixtySixLevelChainSixtyFiveLevelsDraw) {
  std::vector<std::uint32_t> chain;
  for (int level = 0; level < 66; ++level)
    chain.push_back(doc.blocks.createDefinitionWithMembers("L" + std::to_string(level),
                                                           {member({0, 0}, {1, 0})}));
  for (std::size_t i = 0; i + 1 < chain.size(); ++i)
    doc.blocks.addNestedInsertUnchecked(chain[i], chain[i + 1], AffineFunction2D{}, "");
  doc.blocks.addInstance(chain.front(), AffineFunction2D{}, 0, 0, "");
  // Levels L0 to L64 draw; L65, the 66th, lies past the bound.
  EXPECT_EQ(walk().lines.size(), 65u);
}

TEST_F(BlockWalkTest, WholeInstancesAreCulledOnlyByValidBoundsWithoutPlacedOverrides) {
  const std::uint64_t text = [&] {
    Vec2 at{0, 0};
    return doc.store.addText(at, "T", 5.0, 0.0, walkMemberStyle(), "", 0, 0.0, 1.2);
  }();
  const std::uint64_t line = member({0, 0}, {10, 0});
  const std::uint32_t definition = define("FAR", {line, text});
  // Components follow the order of the members passed to define, so index 1 is the text. The tag
  // is what the attribute values below are matched against.
  doc.blocks.findComponent(doc.blocks.findDefinition(definition)->components[1].componentId)
      ->attributeTag = "TAG";
  // Placed far outside the view: culled, nothing drawn.
  const std::uint64_t far =
      doc.blocks.addInstance(definition, AffineFunction2D::translation({5000, 0}), 0, 0, "");
  EXPECT_EQ(walk().lines.size(), 0u);
  // A placed override moves the text back into view: the instance is never culled.
  doc.blocks.findInstance(far)->attributeValues = {
      {"TAG", "MOVED", 1, AffineFunction2D::translation({-5000, 0})}};
  // The text's place is 5000 - 5000 = 0 along x, inside the view, while the definition's own
  // bounds still lie near x = 5000.
  texts.clear();
  walk();
  EXPECT_EQ(texts, std::vector<std::string>{"MOVED"});
  // Without valid bounds the instance is walked too, though its value has no place of its own
  // that could keep it; its line lies off the canvas.
  doc.blocks.findInstance(far)->attributeValues = {{"TAG", "KEPT", 0, AffineFunction2D{}}};
  // The flag is written straight into the definition, so the revision is bumped by hand to
  // announce the change.
  doc.blocks.findDefinition(definition)->boundsValid = 0;
  doc.blocks.bumpRevision();
  texts.clear();
  walk();
  EXPECT_EQ(texts, std::vector<std::string>{"KEPT"});
  // With valid bounds again it is culled.
  doc.blocks.refreshDefinitionBounds(definition, doc);
  // Without this the KEPT of the previous walk would still be in the list and hide a correct cull.
  texts.clear();
  walk();
  EXPECT_EQ(texts, std::vector<std::string>{});
}

TEST_F(BlockWalkTest, OnlyKeepInsideClipsCullWholeInstances) {
  const std::uint32_t definition = define("B", {member({-10, 0}, {10, 0})});
  const std::uint64_t instance = doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  // An L-shaped boundary whose bounds lie wholly right of the instance.
  const std::vector<Vec2> elsewhere{{50, -20}, {90, -20}, {90, 20}, {70, 20}, {70, 0}, {50, 0}};
  // The boundary spans x 50 to 90 and the line x -10 to 10, so nothing of the instance can lie
  // inside the clip.
  ASSERT_TRUE(doc.blocks.setInstanceClip(instance, true, false, elsewhere));
  EXPECT_EQ(walk().lines.size(), 0u);
  // The same boundary inverted hides only what is inside it, so being disjoint from it now means
  // the line is kept whole.
  ASSERT_TRUE(doc.blocks.setInstanceClip(instance, true, true, elsewhere));
  EXPECT_EQ(walk().lines.size(), 1u) << "an inverted clip never removes the instance";
}

TEST_F(BlockWalkTest, NestedInsertsPassTheirInstanceAndStackTheirOwnBoundaries) {
  const std::uint32_t inner = define("INNER", {member({-10, 0}, {10, 0})});
  const std::uint32_t outer = define("OUTER", {});
  const std::uint64_t nested = doc.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, "");
  // define measured OUTER while it was still empty; the bounds must be taken again now that it
  // holds the insert.
  doc.blocks.refreshDefinitionBounds(outer, doc);
  const std::uint64_t instance = doc.blocks.addInstance(outer, AffineFunction2D{}, 0, 0, "");
  const std::vector<Vec2> square{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  ASSERT_TRUE(doc.blocks.setInstanceClip(instance, true, false, square));

  std::vector<std::vector<std::uint64_t>> keys;
  std::vector<std::uint64_t> instances;
  // Runs a fresh visit and keeps, for each component, the instance it belongs to and the owners of
  // its clip entries in stack order. Clearing first lets the test call it again after changing the
  // clips.
  const auto record = [&] {
    keys.clear();
    instances.clear();
    visitBlockInstanceComponents(doc.blocks, 0, kEverywhere, [&](const ComponentVisit& visit) {
      instances.push_back(visit.instanceId);
      std::vector<std::uint64_t> owners;
      for (const ClipStackEntry& entry : visit.clipEntries)
        owners.push_back(entry.ownerId);
      keys.push_back(owners);
    });
  };
  record();
  ASSERT_EQ(instances, std::vector<std::uint64_t>{instance});
  EXPECT_EQ(keys.front(), std::vector<std::uint64_t>{instance}) << "pushed once";

  const std::vector<Vec2> bigger{{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
  // Gives the insert a boundary of its own, larger than the instance's square, so the visible
  // result stays that of the smaller square while the stack grows.
  doc.blocks.findComponent(nested)->clip = makeClipStackEntry(true, false, bigger, 1);
  record();
  // An entry owned by a nested insert carries the top bit on its component id, which keeps it
  // apart from an instance with the same number.
  constexpr std::uint64_t kComponentBit = std::uint64_t{1} << 63;
  // The instance's entry comes both before and after the insert's own, whereas without a boundary
  // on the insert it appeared once.
  EXPECT_EQ(keys.front(), (std::vector<std::uint64_t>{instance, nested | kComponentBit, instance}));
  // Clipped to the instance's square: the line from -10 to 10 shows from -5 to 5.
  const RecordingSurface surface = walk();
  ASSERT_EQ(surface.lines.size(), 1u);
  // At scale 1 with the view centred on the origin of a 200 pixel wide canvas, x maps to 100 + x,
  // so -5 and 5 land on 95 and 105.
  EXPECT_NEAR(surface.lines[0].from.x, 95.0f, 1e-3);
  EXPECT_NEAR(surface.lines[0].to.x, 105.0f, 1e-3);
}

TEST_F(BlockWalkTest, TheFirstOverrideOfANameDecidesAndAnUnplacedOneKeepsThePlacement) {
  Vec2 at{0, 0};
  const std::uint64_t text =
      doc.store.addText(at, "T", 5.0, 0.0, walkMemberStyle(), "", 0, 0.0, 1.2);
  const std::uint32_t definition = define("A", {text});
  doc.blocks.findComponent(firstComponent(definition).componentId)->attributeTag = "TAG";
  const std::uint64_t instance = doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  // Two values share one tag: the first is unplaced (0) yet carries a shift of 30, the second is
  // placed (1) with a shift of 60.
  doc.blocks.findInstance(instance)->attributeValues = {
      {"TAG", "FIRST", 0, AffineFunction2D::translation({30, 0})},
      {"TAG", "SECOND", 1, AffineFunction2D::translation({60, 0})},
  };
  std::vector<ComponentVisit> visits;
  visitBlockInstanceComponents(doc.blocks, 0, kEverywhere,
                               [&](const ComponentVisit& visit) { visits.push_back(visit); });
  ASSERT_EQ(visits.size(), 1u);
  ASSERT_NE(visits[0].overrideText, nullptr);
  EXPECT_EQ(*visits[0].overrideText, "FIRST");
  // A result of 30 would mean the unplaced value's transform was used, and 60 that the second
  // value supplied the place.
  EXPECT_EQ(visits[0].placement.apply({0, 0}), (Vec2{0, 0}));
}

}  // namespace
}  // namespace kv::ui
