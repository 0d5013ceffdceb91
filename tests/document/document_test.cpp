// Tests of a document's defaults, copies, entity rules, BLOCKEDIT frame and world clip.
#include "document/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/store/surface_material.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// Pins the rules a Document applies across its parts: its defaults, what a copy shares or keeps
// apart, which entities can be seen, selected and edited, and how block placements lead to an edit
// frame, a world clip and an edit scope. Tests write public state directly, such as layer records,
// isolation lists, the block edit stack or the registry pointer, and then query the document, so
// answers must follow the state at the time of the call. Unknown ids are passed in several tests
// to show that a query then answers false or invalid instead of failing.
std::uint64_t addLine(Document& document, EntityStyle style) {
  Vec2 start{0.0, 0.0};
  Vec2 end{10.0, 5.0};
  return document.store.addLine(start, end, style);
}

// Adds a unit square whose behaviour in the tests is decided by the material kind alone; the
// outline lists four corners without repeating the first.
std::uint64_t addSquare(Document& document, std::uint8_t materialKind) {
  SurfaceMaterial material;
  material.kind = materialKind;
  return document.store.addSurface({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                                   document.defaultEntityStyle(), material);
}

TEST(DocumentTest, NewDocumentHasTheDefaults) {
  const Document document;
  ASSERT_EQ(document.layers.records().size(), 1u);
  EXPECT_EQ(document.layers.records()[0].name, "0");
  // Ids start at 1, which keeps 0 free to mean "none", as in the parent argument of addInstance
  // for a top-level instance.
  EXPECT_EQ(document.store.nextEntityId, 1u);
  EXPECT_EQ(document.textFont, "txt.shx");
  EXPECT_EQ(document.dimStyle, DimensionStyle{});
  EXPECT_EQ(document.dimStyle.name, "Standard");
  EXPECT_EQ(document.dimStyle.textHeight, 250.0);
  EXPECT_EQ(document.dimStyle.arrowSize, 120.0);
  EXPECT_EQ(document.dimStyle.tickSize, 120.0);
  EXPECT_EQ(document.dimStyle.tickAngle, 45.0);
  EXPECT_EQ(document.dimStyle.extensionOffset, 40.0);
  EXPECT_EQ(document.dimStyle.extensionOverrun, 80.0);
  EXPECT_EQ(document.dimStyle.precision, 2u);
  EXPECT_EQ(document.dimStyle.color, 0xFFFFFFu);
  const DraftingSettings drafting = document.draftingSettings();
  // 63 is binary 111111, so the six lowest mode bits are on.
  EXPECT_EQ(drafting.objectSnapModes, 63u);
  EXPECT_EQ(drafting.polarIncrement, 15.0);
  EXPECT_EQ(drafting.gridSnapSpacing, 100.0);
  EXPECT_EQ(drafting.snapMaster, 1);
  EXPECT_EQ(drafting.gridSnap, 1);
  EXPECT_EQ(drafting.objectSnap, 1);
  EXPECT_EQ(drafting.ortho, 0);
  EXPECT_EQ(drafting.polar, 0);
  EXPECT_EQ(document.ltScale, 1.0);
  EXPECT_EQ(document.celtScale, 1.0);
  EXPECT_EQ(document.clipPlaneEnabled, 0);
  EXPECT_EQ(document.clipPlaneDirection, (Vec2{1.0, 0.0}));
  EXPECT_EQ(document.viewportBackground, 0x212825u);
  EXPECT_EQ(document.plotStyleDisplay, 1);
  EXPECT_EQ(document.xrefTree.nextNodeId, 1u);
  EXPECT_EQ(document.legacyProjections.nextId, 1u);
  EXPECT_EQ(document.legacyProjections.revision, 1u);
  EXPECT_EQ(document.commandUsage.counter, 0u);
  EXPECT_EQ(document.savedSnapMaster, 1);
  // The saved grid snap starts off although the active one above starts on, so neither may be
  // initialised from the other.
  EXPECT_EQ(document.savedGridSnap, 0);
  EXPECT_EQ(document.plotStyles, PlotStyleTable{});
  EXPECT_EQ(document.plotStyles.entries.size(), 256u);
  EXPECT_EQ(document.plotStyles.entries[200].fillStyle, 73);
  EXPECT_FALSE(document.lastArea.has_value());
}

TEST(DocumentTest, CopySharesOtherSubsystemsAndKeepsItsOwnData) {
  Document source;
  source.semanticStore = test::emptySemanticStore();
  source.xrefRegistry = std::make_shared<XrefRegistry>();
  // The weak pointer is set beside the owning one because a copy has to carry both over.
  source.xrefRegistryWeak = source.xrefRegistry;
  source.legacyLinks = std::make_shared<LegacyLinkRegistry>();
  source.legacyLinksWeak = source.legacyLinks;
  source.xrefTreeDb = std::make_shared<XrefTreeDb>();
  addLine(source, source.defaultEntityStyle());

  Document copy(source);
  // Equality of shared pointers means the same object, so these checks demand sharing and would
  // fail if the copy cloned a subsystem.
  EXPECT_EQ(copy.semanticStore, source.semanticStore);
  EXPECT_EQ(copy.xrefRegistry, source.xrefRegistry);
  EXPECT_EQ(copy.xrefRegistryWeak.lock(), source.xrefRegistry);
  EXPECT_EQ(copy.legacyLinks, source.legacyLinks);
  EXPECT_EQ(copy.xrefTreeDb, source.xrefTreeDb);
  // Copying is not an edit: the copy starts at the same store revision as its source.
  EXPECT_EQ(copy.store.revision, source.store.revision);

  const std::uint64_t sourceRevision = source.store.revision;
  // The store, unlike the subsystems above, is the copy's own: the new line must neither appear in
  // the source nor raise its revision.
  const std::uint64_t added = addLine(copy, copy.defaultEntityStyle());
  EXPECT_TRUE(copy.store.containsEntity(added));
  EXPECT_FALSE(source.store.containsEntity(added));
  EXPECT_EQ(source.store.revision, sourceRevision);
  // Layers are separate too, so the source still has just layer "0".
  copy.layers.ensureLayer("WALLS");
  EXPECT_EQ(source.layers.records().size(), 1u);
}

TEST(DocumentTest, AssignmentCopiesAndSelfAssignmentKeepsEverything) {
  Document source;
  source.semanticStore = test::emptySemanticStore();
  source.textFont = "romans.shx";
  const std::uint64_t line = addLine(source, source.defaultEntityStyle());

  Document target;
  // The source has no selection, so an empty one after the assignment shows that old state is
  // replaced and not merged.
  target.selectedEntities = {42};
  target = source;
  EXPECT_EQ(target.semanticStore, source.semanticStore);
  EXPECT_EQ(target.textFont, "romans.shx");
  EXPECT_TRUE(target.store.containsEntity(line));
  EXPECT_TRUE(target.selectedEntities.empty());
  EXPECT_EQ(target.store.revision, source.store.revision);

  Document& alias = target;
  // Both names refer to one object, so this is a self-assignment; an operator that cleared its
  // members before copying would lose the line and the semantic store here.
  target = alias;
  EXPECT_TRUE(target.store.containsEntity(line));
  EXPECT_EQ(target.semanticStore, source.semanticStore);
}

TEST(DocumentTest, MoveLeavesTheSourceEmptyButValid) {
  Document source;
  source.semanticStore = test::emptySemanticStore();
  const std::uint64_t line = addLine(source, source.defaultEntityStyle());
  source.commandUsage.transitions["LINE"]["MOVE"] = 2;
  Document moved(std::move(source));
  EXPECT_TRUE(moved.store.containsEntity(line));
  EXPECT_NE(moved.semanticStore, nullptr);
  EXPECT_EQ(moved.commandUsage.transitions["LINE"]["MOVE"], 2u);
  // A moved-from shared pointer is null by the standard, but a moved-from container is only
  // promised to be valid, so the emptiness checked below is a rule of Document itself.
  EXPECT_EQ(source.semanticStore, nullptr);              // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(source.commandUsage.transitions.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(source.store.containsEntity(line));       // NOLINT(bugprone-use-after-move)
}

TEST(DocumentTest, DefaultStyleFallsBackToLayerZeroAndUnitScale) {
  Document document;
  const std::uint32_t walls = *document.layers.ensureLayer("WALLS");
  document.layers.setLayerColor(walls, 0x00FF00);
  ASSERT_TRUE(document.layers.setCurrentLayer(walls));
  // A usable scale is passed on to new entities; the loop further down covers the values that are
  // not.
  document.celtScale = 2.0;
  EntityStyle style = document.defaultEntityStyle();
  EXPECT_EQ(style.layerId, static_cast<std::int32_t>(walls));
  EXPECT_EQ(style.color, 0x00FF00u);
  EXPECT_EQ(style.flags, 3);
  EXPECT_EQ(style.linetypeScale, 2.0f);

  // NaN compares false with everything, so a check written only as "too small" would let it
  // through; like 0 and 1e-13 it must give 1.
  for (const double scale : {0.0, std::numeric_limits<double>::quiet_NaN(), 1e-13}) {
    SCOPED_TRACE(scale);
    document.celtScale = scale;
    EXPECT_EQ(document.defaultEntityStyle().linetypeScale, 1.0f);
  }

  // The current layer is gone: layer "0" stands in.
  std::vector<LayerRecord>& records = document.layers.mutableRecords();
  // Index 0 holds layer "0", so this removes WALLS while it is still the current layer.
  records.erase(records.begin() + 1);
  // The records were edited directly, so the index has to be rebuilt before layers are looked up
  // again.
  document.layers.rebuildIndex();
  style = document.defaultEntityStyle();
  EXPECT_EQ(style.layerId, 0);
  EXPECT_EQ(style.color, 0xFFFFFFu);
}

TEST(DocumentTest, LayerStatesDecideVisibilitySelectionAndEditing) {
  Document document;
  const std::uint32_t frozen = *document.layers.ensureLayer("FROZEN");
  const std::uint32_t locked = *document.layers.ensureLayer("LOCKED");
  const std::uint32_t off = *document.layers.ensureLayer("OFF");
  ASSERT_TRUE(document.layers.setLayerFrozen(frozen, true));
  ASSERT_TRUE(document.layers.setLayerLocked(locked, true));
  ASSERT_TRUE(document.layers.setLayerOn(off, false));
  // The flags replace those of the default style instead of being added to them, so the callers
  // pass the default value 3 themselves along with any extra bit.
  const auto onLayer = [&](std::uint32_t layer, std::uint16_t flags) {
    EntityStyle style = document.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(layer);
    style.flags = flags;
    return addLine(document, style);
  };
  // The three answers are independent. A line on a frozen layer is visible but neither selectable
  // nor editable, one on a locked layer can still be selected, and block content is editable
  // though not visible by itself. An unknown entity and a layer id without a record, here 99, give
  // false for all three. The initialisers add their entities to the document in order, before the
  // loop runs.
  const struct {
    const char* name;
    std::uint64_t id;
    bool visible, selectable, editable;
  } cases[] = {
      {"plain", onLayer(0, 3), true, true, true},
      {"frozen", onLayer(frozen, 3), true, false, false},
      {"locked", onLayer(locked, 3), true, true, false},
      {"off", onLayer(off, 3), false, false, false},
      {"missing layer", onLayer(99, 3), false, false, false},
      {"not editable", onLayer(0, 3 | kStyleNotEditable), true, true, false},
      {"block content", onLayer(0, 3 | kStyleNotShownAlone), false, false, true},
      {"hidden wipeout", addSquare(document, kMaterialHiddenWipeout), true, false, true},
      {"visible wipeout", addSquare(document, kMaterialVisibleWipeout), true, true, true},
      {"unknown id", 9999, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(document.isEntityVisible(c.id), c.visible);
    EXPECT_EQ(document.isEntitySelectable(c.id), c.selectable);
    EXPECT_EQ(document.isEntityEditable(c.id), c.editable);
  }
}

TEST(DocumentTest, HiddenWipeoutIsNeverSelectableOnAnyLayer) {
  Document document;
  const std::uint64_t wipeout = addSquare(document, kMaterialHiddenWipeout);
  EXPECT_FALSE(document.isEntitySelectable(wipeout));
  document.isolationActive = 1;
  // Even naming the wipeout as an isolated entity does not make it selectable; it just stays
  // visible.
  document.isolatedEntities = {wipeout};
  EXPECT_FALSE(document.isEntitySelectable(wipeout));
  EXPECT_TRUE(document.isEntityVisible(wipeout));
}

TEST(DocumentTest, IsolationLimitsVisibleEntitiesAndScopesNestedInstances) {
  Document document;
  const std::uint64_t shown = addLine(document, document.defaultEntityStyle());
  const std::uint64_t hidden = addLine(document, document.defaultEntityStyle());
  const std::uint32_t inner = document.blocks.addDefinition("INNER", "", {});
  const std::uint32_t outer = document.blocks.addDefinition("OUTER", "", {});
  const std::uint64_t component =
      document.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, "");
  const std::uint64_t parent = document.blocks.addInstance(outer, AffineFunction2D{}, 0, 0, "");
  // The child records both its parent instance and the nested insert it came from; the parent link
  // is what lets isolation reach it below.
  const std::uint64_t child =
      document.blocks.addInstance(inner, AffineFunction2D{}, parent, component, "");

  // With isolation off the scope is unrestricted, so even id 0 is inside; once isolation is on,
  // the same question is answered with false.
  EXPECT_TRUE(document.isInWorkingScope(0));
  document.isolationActive = 1;
  document.isolatedEntities = {shown};
  document.isolatedInstances = {child};
  EXPECT_TRUE(document.isEntityVisible(shown));
  EXPECT_FALSE(document.isEntityVisible(hidden));
  EXPECT_FALSE(document.isEntitySelectable(hidden));
  // Isolation limits what is seen and selected, not what may be edited.
  EXPECT_TRUE(document.isEntityEditable(hidden));
  EXPECT_TRUE(document.isInWorkingScope(child));
  // Scope runs downwards only: isolating the child does not bring in its parent.
  EXPECT_FALSE(document.isInWorkingScope(parent));
  EXPECT_FALSE(document.isInWorkingScope(0));
  // Now only the parent is listed, and the child is in scope through its parent link.
  document.isolatedInstances = {parent};
  EXPECT_TRUE(document.isInWorkingScope(child));
}

TEST(DocumentTest, LockedComponentsAreNotEditableInsideBlockEdit) {
  Document document;
  EntityStyle style = document.defaultEntityStyle();
  style.flags |= kStyleNotShownAlone;
  const std::uint64_t lockedEntity = addLine(document, style);
  const std::uint64_t freeEntity = addLine(document, style);
  const std::uint32_t definition = document.blocks.addDefinition("B", "", {});
  const std::uint64_t lockedComponent =
      document.blocks.addComponent(definition, lockedEntity, "", "");
  document.blocks.addComponent(definition, freeEntity, "", "");
  // The lock sits on the component, not on the line, so the same entity can be editable in one
  // context and not in another.
  document.blocks.findComponent(lockedComponent)->locked = 1;
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");

  // No block edit is open yet, so the component's lock has no effect.
  EXPECT_TRUE(document.isEntityEditable(lockedEntity));
  // Opening the instance makes its definition's component locks count, and the line of the
  // unlocked component stays editable.
  document.blockEditStack = {instance};
  EXPECT_FALSE(document.isEntityEditable(lockedEntity));
  EXPECT_TRUE(document.isEntityEditable(freeEntity));
  // A lock on the edited instance covers its content as a whole, including the component that is
  // itself unlocked.
  document.blocks.findInstance(instance)->locked = 1;
  EXPECT_FALSE(document.isEntityEditable(freeEntity));
}

TEST(DocumentTest, ClearSelectionEmptiesAllSelectionMembers) {
  Document document;
  document.selectedEntities = {1, 2};
  document.selectedEntitySet = {1, 2};
  document.selectedInstances = {3};
  document.selectedInstanceSet = {3};
  // Two default-constructed entries are enough, since the test needs this list to be non-empty and
  // does not look inside it.
  document.selectedSemantic.resize(2);
  // Isolation is not part of the selection, so this entry must survive the call; the last check
  // relies on it.
  document.isolatedEntities = {1};
  document.clearSelection();
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_TRUE(document.selectedEntitySet.empty());
  EXPECT_TRUE(document.selectedInstances.empty());
  EXPECT_TRUE(document.selectedInstanceSet.empty());
  EXPECT_TRUE(document.selectedSemantic.empty());
  EXPECT_EQ(document.isolatedEntities.size(), 1u);
}

TEST(DocumentTest, BlockEditFrameMapsTheDefinitionBounds) {
  Document document;
  // With an empty edit stack there is nothing to frame, and the result is an invalid frame.
  EXPECT_FALSE(document.blockEditFrame().isValid());
  const std::uint32_t definition = document.blocks.addDefinition("B", "", {});
  BlockDefinition* record = document.blocks.findDefinition(definition);
  // The definition has no content to measure, so the box is written by hand, and the valid flag
  // must be set with it for the frame to be available.
  record->bounds = {0.0f, 0.0f, 2.0f, 1.0f};
  record->boundsValid = 1;
  AffineFunction2D placement;
  placement.tx = 10.0;
  placement.ty = 20.0;
  const std::uint64_t instance = document.blocks.addInstance(definition, placement, 0, 0, "");
  document.blockEditStack = {instance};

  const BlockEditFrame frame = document.blockEditFrame();
  ASSERT_TRUE(frame.isValid());
  EXPECT_EQ(frame.instanceId, instance);
  EXPECT_EQ(frame.definitionId, definition);
  // Corners run counter-clockwise from the lower left. The box 0,0..2,1 moved by (10, 20) gives
  // (10, 20), (12, 20), (12, 21) and (10, 21).
  EXPECT_EQ(frame.corners[0], (Vec2{10.0, 20.0}));
  EXPECT_EQ(frame.corners[1], (Vec2{12.0, 20.0}));
  EXPECT_EQ(frame.corners[2], (Vec2{12.0, 21.0}));
  EXPECT_EQ(frame.corners[3], (Vec2{10.0, 21.0}));
  EXPECT_EQ(frame.worldBounds.maxX, 12.0);

  // The record is looked up again, so the test does not depend on the earlier pointer outliving
  // the insertion of an instance.
  record = document.blocks.findDefinition(definition);
  // The minimum x of 3 lies above the maximum x of 2. Such a reversed box yields no frame even
  // though its valid flag is still 1.
  record->bounds = {3.0f, 0.0f, 2.0f, 1.0f};
  EXPECT_EQ(document.blockEditFrame().instanceId, 0u);
  document.blockEditStack = {instance, 0};
  EXPECT_EQ(document.blockEditFrame().instanceId, 0u);
}

// Keeps the document together with the id of its clipped instance; the helper below fills it
// through a reference, so the document is never copied or moved.
struct ClippedInstance {
  Document document;
  std::uint64_t instance = 0;
};

void makeClippedInstance(ClippedInstance& fixture) {
  Document& document = fixture.document;
  const std::uint32_t definition = document.blocks.addDefinition("X", "", {});
  AffineFunction2D placement;
  placement.tx = 100.0;
  // The key "2F" is what a registry placement must carry to be matched with this instance.
  fixture.instance = document.blocks.addInstance(definition, placement, 0, 0, "2F");
  const std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // The clip square is given in the instance's local coordinates, before the shift by 100 in x.
  document.blocks.findInstance(fixture.instance)->clip = makeClipStackEntry(true, false, square, 1);
}

TEST(DocumentTest, WorldClipBoundaryUsesTheInstanceClipWithoutRegistry) {
  ClippedInstance fixture;
  makeClippedInstance(fixture);
  const InstanceClipBoundary boundary = fixture.document.worldClipBoundary(fixture.instance);
  ASSERT_TRUE(boundary.isValid());
  EXPECT_EQ(boundary.polygon.size(), 4u);
  // The local square spans 0..4 in x, and the placement moves it to 100..104.
  EXPECT_EQ(boundary.bounds.minX, 100.0);
  EXPECT_EQ(boundary.bounds.maxX, 104.0);
  EXPECT_FALSE(fixture.document.worldClipBoundary(777).isValid());
}

TEST(DocumentTest, WorldClipBoundaryFollowsTheRegistryWhileItLives) {
  ClippedInstance fixture;
  makeClippedInstance(fixture);
  Document& document = fixture.document;
  // This local pointer is the sole owner, as the document gets only a weak one; resetting it later
  // really ends the registry.
  auto registry = std::make_shared<XrefRegistry>();
  document.xrefRegistryWeak = registry;
  document.xrefOwnerKey = 3;
  // A live registry without a placement for the instance: no clip, even an enabled own one.
  EXPECT_FALSE(document.worldClipBoundary(fixture.instance).isValid());
  EXPECT_TRUE(document.worldClipBoundary(fixture.instance).polygon.empty());
  EXPECT_EQ(document.xrefAssetForInstance(fixture.instance), nullptr);

  XrefPlacement placement;
  // The parent source equals the document's owner key of 3, and the key equals the instance's
  // "2F"; both are set to match so that the lookup finds this placement.
  placement.parentSource = 3;
  placement.source = 9;
  placement.key = "2F";
  const std::vector<Vec2> triangle{{0, 0}, {1, 0}, {0, 1}};
  // An inverted triangle differs from the instance's own square in both corner count and
  // inversion, so the result shows which clip was used.
  placement.clip = makeClipStackEntry(true, true, triangle, 1);
  ASSERT_NE(registry->insertPlacementRecord(placement), 0u);
  ASSERT_NE(document.xrefAssetForInstance(fixture.instance), nullptr);
  const InstanceClipBoundary boundary = document.worldClipBoundary(fixture.instance);
  ASSERT_TRUE(boundary.isValid());
  EXPECT_EQ(boundary.inverted, 1);
  EXPECT_EQ(boundary.polygon.size(), 3u);
  // The registry's clip is local as well and goes through the instance's placement: 0 + 100 = 100.
  EXPECT_EQ(boundary.bounds.minX, 100.0);

  // Once the registry is gone the instance's own clip applies again.
  registry.reset();
  EXPECT_EQ(document.worldClipBoundary(fixture.instance).polygon.size(), 4u);
}

TEST(DocumentTest, XrefInstanceFollowsTheDefinitionFlag) {
  Document document;
  const std::uint32_t plain = document.blocks.addDefinition("P", "", {});
  const std::uint32_t reference = document.blocks.addDefinition("R", "", {});
  // Only the definition is marked; the instances below are created alike and differ just in which
  // definition they place.
  ASSERT_TRUE(document.blocks.setDefinitionXrefPath(reference, true, false, "r.dwg"));
  const std::uint64_t a = document.blocks.addInstance(plain, AffineFunction2D{}, 0, 0, "");
  const std::uint64_t b = document.blocks.addInstance(reference, AffineFunction2D{}, 0, 0, "");
  EXPECT_FALSE(document.isXrefInstance(a));
  EXPECT_TRUE(document.isXrefInstance(b));
  EXPECT_FALSE(document.isXrefInstance(12345));
}

// Instances whose parent links form one chain, innermost first: chain[i]'s parent is chain[i+1].
std::vector<std::uint64_t> addParentChain(Document& document, std::size_t length) {
  // One empty definition serves the whole chain, because the scope test looks at parent links and
  // not at content.
  const std::uint32_t definition = document.blocks.addDefinition("CHAIN", "", {});
  std::vector<std::uint64_t> chain;
  for (std::size_t i = 0; i < length; ++i)
    chain.push_back(document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, ""));
  // Links are set after creation because a parent is created later than its child. The last
  // instance keeps parent 0, and i + 1 < length also holds up for length 0, where length - 1 would
  // wrap around.
  for (std::size_t i = 0; i + 1 < length; ++i)
    document.blocks.findInstance(chain[i])->parentInstanceId = chain[i + 1];
  return chain;
}

TEST(DocumentTest, EditScopeFollowsParentsUpToTheRootFor256Steps) {
  Document document;
  // 260 instances leave room for a root on either side of the 256-step limit.
  const std::vector<std::uint64_t> chain = addParentChain(document, 260);
  EXPECT_FALSE(document.isWithinEditScope(chain[0]));  // no in-place edit open

  document.editScopeRoot = chain[3];  // three levels up
  EXPECT_TRUE(document.isWithinEditScope(chain[0]));
  // The root itself is inside the scope, with no step taken.
  EXPECT_TRUE(document.isWithinEditScope(chain[3]));
  EXPECT_FALSE(document.isWithinEditScope(chain[4]));  // above the root
  EXPECT_FALSE(document.isWithinEditScope(0));
  EXPECT_FALSE(document.isWithinEditScope(999999));  // no instance record

  // Reaching index 256 from index 0 takes exactly 256 parent steps, the last distance that still
  // counts.
  document.editScopeRoot = chain[256];
  EXPECT_TRUE(document.isWithinEditScope(chain[0]));
  // One step further is refused although it is a true ancestor; a fixed limit also ends the walk
  // if parent links ever form a loop.
  document.editScopeRoot = chain[257];  // past 256 parents
  EXPECT_FALSE(document.isWithinEditScope(chain[0]));
  // From index 1 the same root is 256 steps away, so the limit counts from the queried instance
  // and not from the end of the chain.
  EXPECT_TRUE(document.isWithinEditScope(chain[1]));
}

}  // namespace
}  // namespace kv
