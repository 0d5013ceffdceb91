// Point picks: entities, BLOCKEDIT components, instances, reference placements and imported
// leaves, with their tie rules and gates.
#include "commands/selection/pick.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dwg/dwg_semantic_store.h"
#include "tests/commands/selection/reference_host.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

// Exercises point picks over everything a click can land on: loose entities, block instances,
// external references and imported drawing leaves. Most tests build a small scene, pick at a known
// distance and compare the hit, in which either the entity id or the instance id is 0. They then
// change one condition, such as a layer state, an edit scope or a clip, and pick at the same spot
// again. The last fixture works on an imported store instead, where a hit is a leaf reference and
// not an id pair.
class PickTest : public ::testing::Test {
 protected:
  std::uint64_t line(Vec2 a, Vec2 b, EntityStyle style) { return doc.store.addLine(a, b, style); }
  std::uint64_t line(Vec2 a, Vec2 b) { return line(a, b, doc.defaultEntityStyle()); }

  // An instance at (x, y) of a block holding one line (0,0)-(10,0).
  std::uint64_t bar(double x, double y) {
    EntityStyle content = doc.defaultEntityStyle();
    // The flag keeps the line from being picked as an entity of its own, so a hit on it is
    // reported as the instance.
    content.flags |= kStyleNotShownAlone;
    // The counter gives each block its own name, BAR1, BAR2 and so on, so each bar has a separate
    // definition. It keeps counting when a test replaces the document.
    const std::uint32_t definition = doc.blocks.createDefinitionWithMembers(
        "BAR" + std::to_string(++blocks), {line({0, 0}, {10, 0}, content)});
    return doc.blocks.addInstance(definition, AffineFunction2D::translation({x, y}), 0, 0, "");
  }

  std::optional<PickHit> pick(Vec2 point, double tolerance) {
    return pickNearest(doc, point, tolerance, false);
  }

  Document doc;
  int blocks = 0;
};

PickHit entity(std::uint64_t id) {
  return {id, 0};
}
PickHit instance(std::uint64_t id) {
  return {0, id};
}

TEST_F(PickTest, ToleranceIsFlooredAndTheFirstOfEqualDistancesStays) {
  const std::uint64_t below = line({0, -1}, {10, -1});
  const std::uint64_t above = line({0, 1}, {10, 1});
  // The tolerance is inclusive here, unlike in nearestPickableEntity: a line exactly 1.0 away is
  // hit. Both lines are equally far, and the one added first is kept.
  EXPECT_EQ(pick({5, 0}, 1.0), entity(below));
  EXPECT_FALSE(pick({5, 0}, 0.999).has_value());
  EXPECT_EQ(pick({5, 1.5}, 0.5), entity(above));
  const std::uint64_t axis = line({0, 0}, {10, 0});
  // Zero and negative tolerances are raised to a tiny floor. A point 1e-12 off the axis still hits
  // and one 3e-12 off misses, so the floor lies between those two.
  for (const double tolerance : {0.0, -1.0}) {
    EXPECT_EQ(pick({5, 1e-12}, tolerance), entity(axis));
    EXPECT_FALSE(pick({5, 3e-12}, tolerance).has_value());
  }
}

TEST_F(PickTest, InstancesWinNearTiesAndBeatSurfaces) {
  // The line is 0.5 from the point; the instance's content 0.5 + half the tie share away.
  const std::uint64_t near = line({0, 0.5}, {10, 0.5});
  const std::uint64_t tied = bar(0, -0.5 - 0.5e-6);
  EXPECT_EQ(pick({5, 0}, 1.0), instance(tied));
  doc.blocks.findInstance(tied)->placement = AffineFunction2D::translation({0, -0.5 - 2e-6});
  // The placement was written directly through the pointer, so the revision is raised by hand
  // before the next pick.
  doc.blocks.bumpRevision();
  EXPECT_EQ(pick({5, 0}, 1.0), entity(near));

  // Starts again with an empty document, so the ids taken above no longer refer to anything.
  doc = Document{};
  const std::uint64_t surface =
      doc.store.addSurface({{{0, -5}, {10, -5}, {10, 5}, {0, 5}}}, doc.defaultEntityStyle(), {});
  // The point is 5 away from every edge, so with a tolerance of 1 the hit can only come from the
  // interior of the surface.
  EXPECT_EQ(pick({5, 0}, 1.0), entity(surface));
  const std::uint64_t farther = bar(0, 0.8);
  // The surface lies under the point and the bar is 0.8 away, but an instance within the tolerance
  // still goes first. At 0.5 the bar is out of reach and no longer wins.
  EXPECT_EQ(pick({5, 0}, 1.0), instance(farther));
  EXPECT_FALSE(pick({5, 0}, 0.5) == instance(farther));
}

TEST_F(PickTest, LayerStyleAndScopeGates) {
  const std::uint32_t layer = doc.layers.addLayers({"L"})[0];
  EntityStyle onLayer = doc.defaultEntityStyle();
  onLayer.layerId = static_cast<std::int32_t>(layer);
  const std::uint64_t id = line({0, 0}, {10, 0}, onLayer);
  const auto check = [&](const char* name, bool picked) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pick({5, 0}, 0.5).has_value(), picked);
  };
  // The lock stays on for the rest of the test, while the off and frozen states are each undone
  // before the next gate, so every failed pick has a single cause.
  ASSERT_TRUE(doc.layers.setLayerLocked(layer, true));
  check("locked layer", true);
  ASSERT_TRUE(doc.layers.setLayerOn(layer, false));
  check("layer off", false);
  ASSERT_TRUE(doc.layers.setLayerOn(layer, true));
  ASSERT_TRUE(doc.layers.setLayerFrozen(layer, true));
  check("layer frozen", false);
  ASSERT_TRUE(doc.layers.setLayerFrozen(layer, false));
  EntityStyle hidden = onLayer;
  hidden.flags |= kStyleNotShownAlone;
  doc.store.setEntityStyle(id, hidden);
  check("hidden flag", false);
  doc.store.setEntityStyle(id, onLayer);
  // The working set is still empty at this point, so switching isolation on hides everything.
  doc.isolationActive = 1;
  check("outside the working set", false);
  doc.isolatedEntities = {id};
  check("in the working set", true);

  SurfaceMaterial wipeout;
  wipeout.kind = kMaterialHiddenWipeout;
  const std::uint64_t hiddenWipeout =
      doc.store.addSurface({{{20, -5}, {30, -5}, {30, 5}, {20, 5}}}, onLayer, wipeout);
  // Joins the working set and sits on a visible layer, which leaves its material kind as the only
  // reason for the miss inside its outline.
  doc.isolatedEntities.push_back(hiddenWipeout);
  EXPECT_FALSE(pick({25, 0}, 0.5).has_value());
}

TEST_F(PickTest, BlockEditPicksComponentsAndOnlyChildInstances) {
  const std::uint64_t edited = bar(0, 0);
  const std::uint64_t other = bar(0, 20);
  const std::uint32_t definition = doc.blocks.findInstance(edited)->definitionId;
  // The line that bar() put in the block. The same click returns the instance before the edit
  // starts and this entity during it.
  const std::uint64_t component = doc.blocks.findDefinition(definition)->components[0].entityId;
  EXPECT_EQ(pick({5, 0}, 0.5), instance(edited));
  EXPECT_EQ(pick({5, 20}, 0.5), instance(other));
  doc.blockEditStack.push_back(edited);
  EXPECT_EQ(pick({5, 0}, 0.5), entity(component));
  // The other bar is not a child of the edited block, so it cannot be picked while the edit is
  // open, although it was hit just before.
  EXPECT_FALSE(pick({5, 20}, 0.5).has_value());
}

TEST_F(PickTest, ClipsPickAtTheOutlineAndGateInPlaceEdits) {
  const std::uint64_t clipped = bar(0, 0);
  const std::vector<Vec2> keep{{2, -5}, {8, -5}, {8, 5}, {2, 5}};
  ASSERT_TRUE(doc.blocks.setInstanceClip(clipped, true, false, keep));
  // The content line passes right through (5, 0), but the nearest outline edge is 3 away, and
  // outside an in-place edit only the outline counts.
  EXPECT_FALSE(pick({5, 0}, 0.5).has_value());
  // This point is 3 from the line but 0.2 from the outline edge at x 2.
  EXPECT_EQ(pick({2.2, 3}, 0.5), instance(clipped));

  // In place, the root's visible content is picked; a point its clip hides gives nothing.
  doc.editScopeRoot = clipped;
  EXPECT_EQ(pick({5, 0}, 0.5), instance(clipped));
  EXPECT_FALSE(pick({1, 0}, 0.5).has_value());
  // The third argument flips the clip so that it hides its inside. The two results swap: (5, 0) is
  // now hidden and (1, 0) visible.
  ASSERT_TRUE(doc.blocks.setInstanceClip(clipped, true, true, keep));
  EXPECT_FALSE(pick({5, 0}, 0.5).has_value());
  EXPECT_EQ(pick({1, 0}, 0.5), instance(clipped));
}

TEST(PickReference, XrefInstanceIsPickedByItsPlacementWhileTheRegistryLives) {
  test::ReferenceHost graph;
  graph.place(test::ReferenceHost::placement(0, graph.source("s", {{{0, 0}, {10, 0}}}),
                                             AffineFunction2D{}, "S"));
  const std::uint64_t host = graph.hostInstance("S", AffineFunction2D{});
  // The host instance's own content lies elsewhere.
  Document& doc = graph.host;
  EntityStyle content = doc.defaultEntityStyle();
  content.flags |= kStyleNotShownAlone;
  const std::uint32_t definition = doc.blocks.findInstance(host)->definitionId;
  Vec2 a{0, 50};
  Vec2 b{10, 50};
  doc.blocks.addComponent(definition, doc.store.addLine(a, b, content), "", "");
  // While the registry is alive, the referenced line at y 0 stands in for the block's own line at
  // y 50, which cannot be picked.
  EXPECT_EQ(pickNearest(doc, {5, 0}, 0.5, false), (PickHit{0, host}));
  EXPECT_FALSE(pickNearest(doc, {5, 50}, 0.5, false).has_value());
  // The graph and the document each hold a handle to the registry, so both are reset. The pick
  // then falls back to the block's own content and the two answers swap.
  graph.registry.reset();
  doc.xrefRegistry.reset();
  EXPECT_FALSE(pickNearest(doc, {5, 0}, 0.5, false).has_value());
  EXPECT_EQ(pickNearest(doc, {5, 50}, 0.5, false), (PickHit{0, host}));
}

TEST(PickFullScan, AgreesWithTheIndexedSearch) {
  Document doc;
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  const std::uint64_t id = doc.store.addLine(a, b, doc.defaultEntityStyle());
  // Both search modes must agree on a hit at 0.1 and a miss at 1, so the full scan applies the
  // same tolerance as the index.
  for (const bool fullScan : {false, true}) {
    EXPECT_EQ(pickNearest(doc, {5, 0.1}, 0.5, fullScan), (PickHit{id, 0}));
    EXPECT_FALSE(pickNearest(doc, {5, 1}, 0.5, fullScan).has_value());
  }
}

class SemanticPickTest : public ::testing::Test {
 protected:
  // A model-space line (0,0)-(10,0) and a block line (0,0)-(1,0) inserted at (100,100).
  void SetUp() override {
    DwgStagingDocument d = test::stagingDocument();
    d.blocks.push_back(test::stagedBlock("ONE", "B1"));
    // The order of the entities sets their source ids: the tests expect this line as source 0 and
    // the block line after it as source 1.
    d.entities.push_back(test::stagedLine({0, 0}, {10, 0}));
    d.entities.push_back(test::stagedLine({0, 0}, {1, 0}, 0));
    d.entities.push_back(test::stagedInsert(0, {100, 100}));
    // The staged document is moved into the store and must not be used afterwards.
    document.semanticStore = test::makeSemanticStore(std::move(d));
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs with a null
    // store.
    ASSERT_NE(document.semanticStore, nullptr);
  }

  Document document;
};

TEST_F(SemanticPickTest, NearestLeafCarriesThePointAndTolerance) {
  for (const bool fullScan : {false, true}) {
    const std::optional<DwgSemanticSelectionRef> ref =
        nearestSemanticSelectable(document, {5, 0.2}, 0.5, fullScan);
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->sourceId, dwgSourceId(0));
    // The model-space line has leaf 0, while the line reached through the insert has a non-zero
    // leaf. The next test relies on that difference.
    EXPECT_EQ(ref->leafId, 0u);
    EXPECT_EQ(ref->pickPoint, (Vec2{5, 0.2}));
    EXPECT_EQ(ref->tolerance, 0.5);
    // The bounds are those of the line alone and are not widened by the tolerance.
    EXPECT_EQ(ref->bounds, (Aabb2{0, 0, 10, 0}));
    EXPECT_FALSE(nearestSemanticSelectable(document, {5, 1}, 0.5, fullScan).has_value());
  }
}

TEST_F(SemanticPickTest, PromotedSourcesKeepOnlyTheirPlacedLeaves) {
  // Both sources get an overlay entry, yet only the model-space line disappears. The block line is
  // still found where the insert places it, from (100, 100) to (101, 100).
  document.dwgEditOverlay[dwgSourceId(0)] = 7;
  document.dwgEditOverlay[dwgSourceId(1)] = 8;
  EXPECT_FALSE(nearestSemanticSelectable(document, {5, 0}, 0.5, true).has_value());
  const std::optional<DwgSemanticSelectionRef> placed =
      nearestSemanticSelectable(document, {100.5, 100}, 0.5, false);
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(placed->sourceId, dwgSourceId(1));
  EXPECT_NE(placed->leafId, 0u);
  // With an edit scope set, even the placed leaf that was just found is no longer offered.
  document.editScopeRoot = 1;
  EXPECT_FALSE(nearestSemanticSelectable(document, {100.5, 100}, 0.5, false).has_value());
}

}  // namespace
}  // namespace kv
