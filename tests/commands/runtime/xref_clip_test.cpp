// XCLIP's boundaries and clip writes, on the block tree alone and with a reference registry;
// SELXREF's scope.
#include "commands/runtime/xref_clip.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/clip/xclip_boundary.h"
#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;
// Checks how XCLIP boundaries are built, where a clip is written and which references SELXREF
// picks. Boundaries come back as drafts whose valid flag says whether they can be used. Clip
// writes go through the document to the block tree and, once a registry is attached, to the
// matching placement as well, so the registry tests must first set up a placement that agrees with
// the instance.
const std::vector<Vec2> kTriangle{{0, 0}, {4, 0}, {0, 4}};

class XrefClip : public ::testing::Test {
 protected:
  // With definition 0 this makes a new external reference definition; passing an id places an
  // existing one again. The "2F" given to every instance is what a registry placement must carry
  // as its key.
  std::uint64_t addReference(Vec2 at, std::uint64_t parent = 0, std::uint64_t component = 0,
                             std::uint32_t definition = 0) {
    if (definition == 0) {
      definition = document.blocks.addDefinition("R", "", {});
      document.blocks.setDefinitionXrefPath(definition, true, false, "r.dwg");
    }
    return document.blocks.addInstance(definition, AffineFunction2D::translation(at), parent,
                                       component, "2F");
  }

  Document document;
};

TEST_F(XrefClip, RectangleBoundaryIsSortedAndRefusedWhenThin) {
  // The corners are given out of order: x runs 10 to 0 and y 0 to 4. The result starts at the
  // minimum corner (0,0) and goes counter-clockwise.
  const ClipBoundaryDraft box = xclipRectangleBoundary(5, {10, 0}, {0, 4});
  EXPECT_EQ(box.valid, 1);
  EXPECT_EQ(box.polygon, (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 4}, {0, 4}}));
  EXPECT_EQ(box.bounds, (Aabb2{0, 0, 10, 4}));
  EXPECT_EQ(xclipRectangleBoundary(5, {0, 0}, {10, 1e-13}).valid, 0);
  EXPECT_EQ(xclipRectangleBoundary(5, {0, 0}, {std::nan(""), 1}).valid, 0);
}

TEST_F(XrefClip, ExtentsBoundaryIsTheDefinitionBoxPlaced) {
  const std::uint64_t instance = addReference({100, 50});
  // The definition has no valid bounds yet, so there is no box to place.
  EXPECT_EQ(xclipBoundaryFromExtents(document, instance).valid, 0);
  BlockDefinition& definition =
      *document.blocks.findDefinition(document.blocks.findInstance(instance)->definitionId);
  definition.bounds = {0, 0, 4, 2};
  definition.boundsValid = 1;
  const ClipBoundaryDraft draft = xclipBoundaryFromExtents(document, instance);
  EXPECT_EQ(draft.valid, 1);
  // The box (0,0)-(4,2) is shifted by the insertion point (100,50), so its far corner lands on
  // (104,52).
  EXPECT_EQ(draft.polygon, (std::vector<Vec2>{{100, 50}, {104, 50}, {104, 52}, {100, 52}}));
  EXPECT_EQ(xclipBoundaryFromExtents(document, 999).valid, 0);
}

TEST_F(XrefClip, WithoutARegistryTheBlockTreeHoldsTheClip) {
  const std::uint64_t instance = addReference({100, 0});
  // There is no clip to switch on or off yet, so the call reports failure.
  EXPECT_FALSE(document.setXrefClipEnabled(instance, false));
  ASSERT_TRUE(document.setXrefClipWorld(instance, std::vector<Vec2>{{100, 0}, {104, 0}, {100, 4}}));
  const XclipBoundary* clip = document.blocks.instanceClip(instance);
  EXPECT_EQ(clip->state, kXclipEnabled);
  EXPECT_EQ(clip->inverted, 0);
  ASSERT_TRUE(document.toggleXrefClipInverted(instance));
  EXPECT_EQ(document.blocks.instanceClip(instance)->inverted, 1);
  ASSERT_TRUE(document.setXrefClipEnabled(instance, false));
  EXPECT_EQ(document.blocks.instanceClip(instance)->state, kXclipDisabled);
  // Disabling a clip changes only its state; the inversion set before is kept.
  EXPECT_EQ(document.blocks.instanceClip(instance)->inverted, 1);
}

TEST_F(XrefClip, WithARegistryThePlacementGetsTheClipToo) {
  const std::uint64_t instance = addReference({0, 0});
  auto registry = std::make_shared<XrefRegistry>();
  document.xrefRegistryWeak = registry;
  document.xrefOwnerKey = 3;
  // The registry holds no placement for this instance yet, so the write fails, although the same
  // kind of write succeeds with no registry attached.
  EXPECT_FALSE(document.setXrefClip(instance, true, false, kTriangle));
  XrefPlacement placement;
  // The parent source equals the document's owner key 3 and the key equals the instance's "2F";
  // with both in place the write below succeeds.
  placement.parentSource = 3;
  placement.source = 9;
  placement.key = "2F";
  ASSERT_NE(registry->insertPlacementRecord(placement), 0u);
  // Read after the insertion, so that the difference checked below comes from the clip write
  // alone.
  const std::uint64_t revision = registry->placementRevision();
  ASSERT_TRUE(document.setXrefClip(instance, true, false, kTriangle));
  EXPECT_EQ(registry->placements().front().clip.state, kXclipEnabled);
  EXPECT_EQ(registry->placements().front().clip.polygon.size(), 3u);
  EXPECT_EQ(registry->placementRevision(), revision + 1);
  ASSERT_TRUE(document.toggleXrefClipInverted(instance));
  EXPECT_EQ(registry->placements().front().clip.inverted, 1);
  EXPECT_EQ(document.blocks.instanceClip(instance)->inverted, 1);
}

TEST_F(XrefClip, SelxrefTakesTheReferencesInScope) {
  const std::uint64_t top = addReference({0, 0});
  const std::uint32_t plain = document.blocks.addDefinition("P", "", {});
  document.blocks.addInstance(plain, AffineFunction2D{}, 0, 0, "");
  const std::uint32_t host = document.blocks.addDefinition("H", "", {});
  const std::uint32_t reference = document.blocks.findInstance(top)->definitionId;
  const std::uint64_t component =
      document.blocks.addNestedInsert(host, reference, AffineFunction2D{}, "");
  const std::uint64_t parent = document.blocks.addInstance(host, AffineFunction2D{}, 0, 0, "");
  // The nested reference shares its definition with the top one, so only its parent tells the two
  // apart when the scope narrows.
  const std::uint64_t nested = addReference({0, 0}, parent, component, reference);
  // A selected entity beforehand shows that SELXREF replaces the selection and does not add to it.
  document.setEntitySelection({5});
  EXPECT_EQ(document.selectXrefInstances(), 2u);
  EXPECT_EQ(document.selectedInstances, (Ids{top, nested}));
  EXPECT_TRUE(document.selectedEntities.empty());
  document.blockEditStack = {parent};
  EXPECT_EQ(xrefInstancesInScope(document), (Ids{nested}));
  // The edit stack is emptied so that isolation alone narrows the scope in the last check.
  document.blockEditStack.clear();
  document.isolationActive = 1;
  document.isolatedInstances = {parent};
  EXPECT_EQ(xrefInstancesInScope(document), (Ids{nested}));
}

}  // namespace
}  // namespace kv
