// Attached drawings on the screen: cycles, arrays, the 33-level bound, overlays, placement
// layers, a source's clipping plane, linked projections, definition members, non-invertible
// cells and the per-frame cell bound of huge arrays, counted from the lines the canvas was asked
// to draw (every source holds one line).
#include "render/screen/scene/reference_drawings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/selection/drawing_content_box.h"
#include "core/blocks/block_records.h"
#include "document/document.h"
#include "render/core/core_scene_renderer.h"
#include "render/screen/scene/block_component_painter.h"
#include "tests/render/screen/scene/recording_surface.h"
#include "tests/render/screen/scene/scene_fixture.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::ui {
namespace {

using testing::RecordingSurface;

// The tests build small drawings in memory, attach them to a host through a registry of placements
// or through linked projections, and run the walk against a recording surface. Since a source
// starts with a single line, the number of recorded lines tells how many cells and nesting levels
// were drawn. Two tests render a whole frame instead and check its record, one of them its pixels
// too. The last two leave the walk aside and compare content boxes, the extents of what a drawing
// shows.
void addSourceLine(Document& doc, Vec2 a, Vec2 b, EntityStyle style) {
  doc.store.addLine(a, b, style);
}

// Parent 0 stands for the host in these tests; the ids returned by addSource serve as parents for
// nested placements.
class ReferenceWalkTest : public testing::SceneFixture {
 protected:
  ReferenceWalkTest() {
    registry = std::make_shared<XrefRegistry>();
    // Both handles are set on the host, so paint finds an active registry and takes the placement
    // branch even while no placement exists.
    host.xrefRegistry = registry;
    host.xrefRegistryWeak = registry;
  }

  // A loaded source with a line from (0, 0) to (1, 1).
  std::uint64_t addSource(const std::string& name) {
    auto doc = std::make_shared<Document>();
    addSourceLine(*doc, {0, 0}, {1, 1}, doc->defaultEntityStyle());
    sources.push_back(doc);
    return registry->registerLoadedSource("/nonexistent/" + name + ".dwg", doc, 1);
  }

  // Registers a copy, then looks the stored record up by id and returns a reference to it, so a
  // test can change rows, layer or transform afterwards and the next paint sees it. No test
  // registers another placement while it still uses the reference.
  XrefPlacement& place(std::uint64_t parent, std::uint64_t source, Vec2 at = {0, 0}) {
    XrefPlacement placement;
    placement.parentSource = parent;
    placement.source = source;
    placement.transform = AffineFunction2D::translation(at);
    // The counter gives each placement its own key, even when two share a source and parent.
    placement.key = std::to_string(++keys);
    const std::uint64_t id = registry->registerPlacement(placement);
    // Throws when the id is not listed under its parent, so a failed registration ends the test
    // here rather than as a wrong line count.
    for (const XrefPlacement* p : registry->placementsOf(parent))
      if (p->id == id) return const_cast<XrefPlacement&>(*p);
    throw std::runtime_error("no placement");
  }

  // Lines drawn for the host in the view; the walk's cell counts are kept.
  std::size_t paint(const Document& drawing, Aabb2 view = {-100, -60, 100, 60}) {
    // Surface, scratch and walk are new for each call, so counts from an earlier paint do not add
    // up.
    RecordingSurface surface;
    SceneStrokeScratch scratch;
    ReferenceEntityPass pass{renderer, surface, mapping, view, scratch, {}};
    ReferenceWalk walk(pass, view);
    // The two kinds of attachment exclude each other: linked projections are walked only when the
    // drawing has no active registry.
    if (const std::shared_ptr<XrefRegistry> active = drawing.activeXrefRegistry()) {
      drawXrefPlacements(walk, *active, drawing, drawing.xrefOwnerKey, {}, {}, {}, 0);
    } else {
      drawLegacyLinkedProjections(walk, drawing, {}, {}, {}, 0);
    }
    // Copied out because the walk ends with this call; each paint overwrites the previous counts.
    cellsDrawn = walk.cellsDrawn;
    cellsLeftOut = walk.cellsLeftOut;
    return surface.lines.size();
  }

  Document host;
  std::shared_ptr<XrefRegistry> registry;
  std::vector<std::shared_ptr<Document>> sources;
  int keys = 0;
  // One pixel a unit, centred on the origin. The layout comes from the base fixture, which is
  // constructed before this member.
  SceneViewMapping mapping{layout.canvas, {0, 0}, 1.0};
  std::uint64_t cellsDrawn = 0;
  std::uint64_t cellsLeftOut = 0;
};

TEST_F(ReferenceWalkTest, RowsThreeAndColumnsZeroGiveThreeCells) {
  XrefPlacement& placed = place(0, addSource("a"));
  placed.rowCount = 3;
  // A count of zero acts as one column, giving 3 x 1 cells at y = 0, 10 and 20, all inside the
  // default view.
  placed.columnCount = 0;
  placed.rowSpacing = {0, 10};
  EXPECT_EQ(paint(host), 3u);
  EXPECT_EQ(cellsDrawn, 3u);
}

TEST_F(ReferenceWalkTest, ThirtyFourLevelsDrawLevelsZeroToThirtyTwo) {
  std::uint64_t parent = 0;
  for (int level = 0; level < 34; ++level) {
    const std::uint64_t source = addSource("s" + std::to_string(level));
    // Each level shifts by 1, so level 33 lies at x = 34, well inside the view. Its line is
    // therefore missing because of the depth bound, not because it is out of sight.
    place(parent, source, {1, 0});
    parent = source;
  }
  EXPECT_EQ(paint(host), 33u);
}

// One placement is repainted after each change to its record, and the nested source shows whether
// the walk went on: 2 lines mean outer and inner, 1 means outer alone.
TEST_F(ReferenceWalkTest, OverlaysAndHiddenLayersStopTheirNesting) {
  const std::uint64_t outer = addSource("outer");
  place(outer, addSource("inner"));
  XrefPlacement& placed = place(0, outer);
  EXPECT_EQ(paint(host), 2u);
  placed.overlay = 1;
  EXPECT_EQ(paint(host), 1u) << "an overlay draws its own entities but no nested references";
  placed.overlay = 0;
  const std::uint32_t off = *host.layers.ensureLayer("OFF");
  host.layers.setLayerOn(off, false);
  placed.layerId = off;
  EXPECT_EQ(paint(host), 0u) << "nothing of the placement nor its nesting";
  placed.layerId = 999;
  EXPECT_EQ(paint(host), 2u) << "a layer id that names no layer draws";
}

TEST_F(ReferenceWalkTest, ASourcesClippingPlaneClipsOnlyItsOwnBranch) {
  const std::uint64_t clipped = addSource("clipped");
  place(clipped, addSource("nested"));
  place(0, clipped);
  place(0, addSource("beside"), {20, 0});
  // The first source added is the clipped one.
  Document& source = *sources.front();
  source.clipPlaneEnabled = 1;
  // The kept side starts at x = 500, while the clipped source and its nested one lie near the
  // origin. Both vanish and only the neighbour at x = 20 remains; without the plane the count
  // would be 3.
  source.clipPlanePoint = {500, 0};
  source.clipPlaneDirection = {1, 0};
  EXPECT_EQ(paint(host), 1u);
}

TEST_F(ReferenceWalkTest, DefinitionMembersOfASourceDrawOnlyThroughItsInstances) {
  const std::uint64_t id = addSource("blocks");
  Document& source = *sources.front();
  EntityStyle member = source.defaultEntityStyle();
  // Keeps the member line from being drawn at its own place, which would raise the count to 4.
  member.flags |= kStyleNotShownAlone;
  Vec2 a{0, 5}, b{5, 5};
  const std::uint32_t definition =
      source.blocks.createDefinitionWithMembers("B", {source.store.addLine(a, b, member)});
  source.blocks.refreshDefinitionBounds(definition, source);
  source.blocks.addInstance(definition, AffineFunction2D::translation({10, 0}), 0, 0, "");
  source.blocks.addInstance(definition, AffineFunction2D::translation({20, 0}), 0, 0, "");
  place(0, id);
  EXPECT_EQ(paint(host), 3u) << "the source's own line and one per instance";
}

TEST_F(ReferenceWalkTest, ANonInvertibleCellDrawsAndFollowsNothing) {
  const std::uint64_t outer = addSource("outer");
  place(outer, addSource("inner"));
  XrefPlacement& placed = place(0, outer);
  // All six coefficients are zero, so the cell collapses to a point and has no inverse. The nested
  // source must vanish too, though its own transform is valid.
  placed.transform = AffineFunction2D{0, 0, 0, 0, 0, 0};
  EXPECT_EQ(paint(host), 0u);
}

TEST_F(ReferenceWalkTest, HugeArraysVisitOnlyCellsInViewWithinTheFrameBound) {
  XrefPlacement& placed = place(0, addSource("a"));
  placed.columnCount = 65535;
  placed.rowCount = 65535;
  placed.columnSpacing = {10, 0};
  placed.rowSpacing = {0, 10};
  // Lines start at multiples of 10 and are 1 long, so columns 0 and 1 and rows 0 and 1 touch this
  // view: 2 x 2 cells.
  EXPECT_EQ(paint(host, {-1, -1, 12, 12}), 4u);
  EXPECT_EQ(cellsDrawn, 4u);
  // The same far from the origin: columns 1000 and 1001 and rows 2000 and 2001, the first of each
  // only partly in view.
  EXPECT_EQ(paint(host, {10000.5, 20000.5, 10011.5, 20011.5}), 4u);
  // The last cell starts at 65534 x 10 = 655340, so every cell is in view and only the frame bound
  // limits the count.
  EXPECT_EQ(paint(host, {-1, -1, 655360, 655360}), render::kMaxReferenceCellsPerRender);
  // The suffix matters: 65535 x 65535 is 4,294,836,225, which overflows a 32-bit int.
  EXPECT_EQ(cellsLeftOut, 65535ull * 65535ull - render::kMaxReferenceCellsPerRender);
}

TEST_F(ReferenceWalkTest, TheFrameRecordsTheCellsItLeftOut) {
  XrefPlacement& placed = place(0, addSource("a"));
  placed.columnCount = 65535;
  placed.rowCount = 65535;
  placed.columnSpacing = {10, 0};
  placed.rowSpacing = {0, 10};
  // At 0.001 pixels a unit the canvas shows 200,000 x 120,000 units: 20,000 x 12,000 cells.
  drawFrame(host, 0.001, {100000, 60000});
  const SceneFrameRecord& record = renderer.lastSceneFrame;
  EXPECT_TRUE(record.has(ScenePass::AttachedFastPath));
  EXPECT_EQ(record.referenceCellsDrawn, render::kMaxReferenceCellsPerRender);
  // Of about 240,000,000 cells in view, the limit leaves room for the drawn cells and for those at
  // the edges.
  EXPECT_GT(record.referenceCellsLeftOut, 200'000'000u);
}

// Linked projections: a host with registry A, and sources A, B, C where B links back to A.
class LinkedProjectionTest : public ReferenceWalkTest {
 protected:
  LinkedProjectionTest() {
    links = std::make_shared<LegacyLinkRegistry>();
    // Ids run from 1 while the vector starts at 0, so source id 1 is linked[0].
    for (std::uint64_t id = 1; id <= 3; ++id) {
      auto doc = std::make_shared<Document>();
      addSourceLine(*doc, {-50, 0}, {50, 0}, doc->defaultEntityStyle());
      doc->legacyLinksWeak = links;
      links->entries.push_back({id, {}, {}, doc, 0});
      linked.push_back(doc);
    }
  }

  // The first number names the projection itself, the second the source it shows.
  static LegacyLinkedProjection link(std::uint64_t id, std::uint64_t source) {
    LegacyLinkedProjection projection;
    projection.id = id;
    projection.sourceId = source;
    return projection;
  }

  std::shared_ptr<LegacyLinkRegistry> links;
  std::vector<std::shared_ptr<Document>> linked;
};

TEST_F(LinkedProjectionTest, ACycleDrawsOncePerDistinctLevel) {
  Document plain;
  plain.legacyLinks = links;
  // The chain runs from the drawing to source 1, then 2, which links to both 1 and 3. Source 1 is
  // already on the path and is cut, while its sibling 3 still draws.
  plain.legacyProjections.records = {link(10, 1)};
  linked[0]->legacyProjections.records = {link(11, 2)};
  linked[1]->legacyProjections.records = {link(12, 1), link(13, 3)};
  EXPECT_EQ(paint(plain), 3u) << "A, B and C; B's link back to A is cut";
  linked[0]->legacyProjections.records = {link(11, 1)};
  EXPECT_EQ(paint(plain), 1u) << "A placing A";
}

// The host has a registry without placements, so its frame must stay blank despite a valid link.
// The same link in a drawing without a registry must show.
TEST_F(LinkedProjectionTest, OnlyAHostWithoutARegistryDrawsItsLinkedProjections) {
  host.legacyLinks = links;
  host.legacyProjections.records = {link(10, 1)};
  drawFrame(host);
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::AttachedFastPath));
  EXPECT_EQ(pixelsOtherThan(host.viewportBackground), 0)
      << "the registry's placements are drawn instead";
  Document plain;
  plain.legacyLinks = links;
  plain.legacyProjections.records = {link(10, 1)};
  drawFrame(plain);
  // The source's line is 100 units long; asking for more than 90 pixels demands nearly all of it
  // without fixing an exact count.
  EXPECT_GT(pixelsOtherThan(plain.viewportBackground, 40, 55, 160, 65), 90);
  EXPECT_EQ(renderer.lastSceneFrame.referenceCellsDrawn, 1u);
}

TEST(ReferenceContentBoxes, TheWalksAndSelectionMeasureTheSameBox) {
  Document doc;
  Vec2 a{-3, 2}, b{7, 9};
  doc.store.addLine(a, b, doc.defaultEntityStyle());
  EntityStyle member = doc.defaultEntityStyle();
  member.flags |= kStyleNotShownAlone;
  Vec2 c{0, 0}, d{1, 1};
  const std::uint32_t definition =
      doc.blocks.createDefinitionWithMembers("B", {doc.store.addLine(c, d, member)});
  doc.blocks.addInstance(definition, AffineFunction2D::translation({20, -5}), 0, 0, "");
  render::ReferenceContentBoxes boxes(33, 33);
  // Equality alone would pass if both were wrong in the same way, so the next check pins the
  // value.
  EXPECT_EQ(boxes.box(doc, 0, 1), drawingContentBox(doc));
  // The line spans (-3, 2) to (7, 9) and the instance (20, -5) to (21, -4); their union is the
  // expected box.
  EXPECT_EQ(drawingContentBox(doc), (Aabb2{-3, -5, 21, 9}));
}

TEST(ReferenceContentBoxes, ADrawingMadeAtAFreedAddressGetsItsOwnBox) {
  // Raw storage with placement new puts both drawings at one address for certain. A box remembered
  // by address alone would give the second drawing the first one's extents.
  void* memory = ::operator new(sizeof(Document));
  auto* first = new (memory) Document;
  Vec2 a{0, 0}, b{1, 1};
  first->store.addLine(a, b, first->defaultEntityStyle());
  EXPECT_EQ(drawingContentBox(*first), (Aabb2{0, 0, 1, 1}));
  // Ends the first drawing but keeps the storage; a plain delete would release it, and the address
  // might not come back.
  first->~Document();
  auto* second = new (memory) Document;
  Vec2 c{40, 40}, d{50, 45};
  second->store.addLine(c, d, second->defaultEntityStyle());
  EXPECT_EQ(drawingContentBox(*second), (Aabb2{40, 40, 50, 45}));
  second->~Document();
  ::operator delete(memory);
}

}  // namespace
}  // namespace kv::ui
