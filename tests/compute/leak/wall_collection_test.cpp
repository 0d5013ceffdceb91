// Wall collection: which entities are walls, the segment rule and limit, block and reference
// walks with their refusals and bounds, and imported DWG objects.
#include "compute/leak/wall_collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "compute/leak/internal/wall_walk.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "xref/xref_registry.h"

namespace kv::vqm_leak {
namespace {

// Changes only the layer of the document's default style, so the layer is the one thing that can
// decide whether such an entity counts as a wall. The layer is made sure of first, because the
// style stores its id and not its name.
EntityStyle styleOn(Document& document, const std::string& layer) {
  EntityStyle style = document.defaultEntityStyle();
  style.layerId = static_cast<std::int32_t>(*document.layers.ensureLayer(layer));
  return style;
}

// Returns the id the store gave the line. Tests pass that id on to select the line or to make it a
// member of a block.
std::uint64_t addLine(Document& document, Vec2 a, Vec2 b, EntityStyle style) {
  return document.store.addLine(a, b, style);
}

// A component entity: shown only through the blocks that place it.
EntityStyle componentStyle(const Document& document) {
  EntityStyle style = document.defaultEntityStyle();
  // The flag is or-ed in, so the default flags stay set.
  style.flags |= kStyleNotShownAlone;
  return style;
}

// The materializer is empty unless a test passes one, so with the default an imported drawing
// gives walls only through a selection of its objects. The segment limit in force here is the
// 100,000 that SegmentLimitIsInclusive measures.
WallCollection collect(const Document& document, const DwgMaterializer& materializer = {}) {
  return collectWalls(document, kDefaultWallSegmentLimit, materializer);
}

// Both shapes are closed polylines in one drawing and differ in layer, so the four edges of the
// square may be missing only because of its layer name.
TEST(LeakWallCollection, OutputLayersAreNeverWalls) {
  Document document;
  const std::vector<Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<Vec2> triangle{{20, 0}, {30, 0}, {20, 5}};
  document.store.addPath(square, true, EntityKind::kPolyline, styleOn(document, "VQM_LEAKSIM_3"));
  document.store.addPath(triangle, true, EntityKind::kPolyline, styleOn(document, "WALLS"));
  const WallCollection walls = collect(document);
  EXPECT_EQ(walls.message, "");
  // A closed path of three points gives three segments in point order, the last one running from
  // (20, 5) back to the start at (20, 0).
  EXPECT_EQ(walls.segments,
            (std::vector<WallSegment>{{20, 0, 30, 0}, {30, 0, 20, 5}, {20, 5, 20, 0}}));
}

// Each case fills a fresh document and compares only the number of segments, so a wrong coordinate
// would not show here.
TEST(LeakWallCollection, EntityKindsGiveTheirSegments) {
  struct Case {
    const char* name;
    std::function<void(Document&)> add;
    std::size_t segments;
  };
  const Case cases[] = {
      {"two-point closed polyline is one wall",
       [](Document& d) {
         // Closing a path of two points would lay a second wall back over the first, so the
         // closing edge is left out and one segment remains.
         d.store.addPath(std::vector<Vec2>{{0, 0}, {5, 0}}, true, EntityKind::kPolyline,
                         d.defaultEntityStyle());
       },
       1},
      {"zero-length line adds nothing",
       [](Document& d) {
         // A segment whose ends coincide is passed over without a message. It does not count as a
         // failure and does not stop the walk.
         addLine(d, {3, 3}, {3, 3}, d.defaultEntityStyle());
       },
       0},
      {"open curve joins its points",
       [](Document& d) {
         d.store.addPath(std::vector<Vec2>{{0, 0}, {1, 1}, {2, 0}}, false, EntityKind::kCurve,
                         d.defaultEntityStyle());
       },
       2},
      {"surface loops are closed",
       [](Document& d) {
         // Each loop gets its own closing edge: four points give 4 segments and three points give
         // 3, together 7. No edge joins one loop to the other.
         d.store.addSurface({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {2, 1}, {2, 2}}},
                            d.defaultEntityStyle(), SurfaceMaterial{});
       },
       7},
      {"texts and points are no walls",
       [](Document& d) {
         Vec2 at{1, 1};
         d.store.addPoint(at, d.defaultEntityStyle());
         d.store.addText(at, "wall", 2.5, 0.0, d.defaultEntityStyle(), "txt.shx", 0, 0.0, 1.0);
       },
       0},
      {"hidden components are skipped",
       [](Document& d) {
         // No block places this line, so its component flag alone keeps it out.
         addLine(d, {0, 0}, {1, 0}, componentStyle(d));
       },
       0},
  };
  for (const Case& c : cases) {
    Document document;
    c.add(document);
    const WallCollection walls = collect(document);
    // The empty message is checked as well, because a refused drawing would also give the zero
    // segments some cases expect.
    EXPECT_EQ(walls.message, "") << c.name;
    EXPECT_EQ(walls.segments.size(), c.segments) << c.name;
  }
}

// An open chain of n points has n - 1 edges. 100,001 points give exactly 100,000 segments and
// pass, while 100,002 points give one too many. The segments gathered up to the limit are kept, so
// the message and not the count tells a caller that the result is incomplete.
TEST(LeakWallCollection, SegmentLimitIsInclusive) {
  for (const std::size_t points : {std::size_t{100001}, std::size_t{100002}}) {
    Document document;
    std::vector<Vec2> chain;
    for (std::size_t i = 0; i < points; ++i)
      chain.push_back({static_cast<double>(i), 0.0});
    document.store.addPath(chain, false, EntityKind::kPolyline, document.defaultEntityStyle());
    const WallCollection walls = collect(document);
    EXPECT_EQ(walls.segments.size(), 100000u);
    EXPECT_EQ(walls.message, points == 100001 ? "" : "LEAKSIM wall segment limit exceeded");
  }
}

// Calls addSegment directly, without a document. A false return goes with a message, and later
// failures must not replace that message, so the text names the first cause.
TEST(LeakWallCollection, NonFiniteEndsFail) {
  WallCollection walls;
  EXPECT_FALSE(walls.addSegment({0, 0}, {std::numeric_limits<double>::infinity(), 0}));
  EXPECT_EQ(walls.message, "Non-finite wall position");
  // The first failure's text stays.
  walls.segmentLimit = 0;
  // With a limit of zero there is no room even for this finite segment. It is refused too, but the
  // text about the non-finite end has to survive.
  EXPECT_FALSE(walls.addSegment({0, 0}, {1, 0}));
  EXPECT_EQ(walls.message, "Non-finite wall position");
}

// Either kind of open edit scope is enough to refuse: a block edit stack that is not empty, or an
// edit scope root that is set.
TEST(LeakWallCollection, OpenEditScopesRefuse) {
  Document blockEdit;
  // This line would be a wall outside the edit scope, so the empty segment list below shows that
  // nothing is gathered before the refusal.
  addLine(blockEdit, {0, 0}, {1, 0}, blockEdit.defaultEntityStyle());
  blockEdit.blockEditStack.push_back(1);
  Document xrefEdit;
  xrefEdit.editScopeRoot = 7;
  for (const Document* document : {&blockEdit, &xrefEdit}) {
    const WallCollection walls = collect(*document);
    EXPECT_EQ(walls.message, "Exit BLOCKEDIT/XREFEDIT before LEAKSIM");
    EXPECT_TRUE(walls.segments.empty());
  }
}

// Once a selection exists, the unselected line at y = 5 is left out, although it is an ordinary
// visible entity.
TEST(LeakWallCollection, SelectionLimitsTheWalls) {
  Document document;
  const std::uint64_t chosen = addLine(document, {0, 0}, {4, 0}, document.defaultEntityStyle());
  addLine(document, {0, 5}, {4, 5}, document.defaultEntityStyle());
  document.setEntitySelection({chosen});
  EXPECT_EQ(collect(document).segments, (std::vector<WallSegment>{{0, 0, 4, 0}}));
}

TEST(LeakBlockWalls, InstancesPlaceTheirLeavesAndASelfContainingBlockIsWalkedOnce) {
  Document document;
  // The component style keeps the line from also counting as a loose entity at (0, 0) to (1, 0).
  // Only the placed copy may appear in the result.
  const std::uint64_t line = addLine(document, {0, 0}, {1, 0}, componentStyle(document));
  const std::uint32_t definition = document.blocks.addDefinition("LOOP", "", {});
  document.blocks.addComponent(definition, line, "", "");
  // LOOP now contains an insert of itself, so a walk that did not notice the repetition would go
  // round until some limit ended it with a message.
  document.blocks.addNestedInsertUnchecked(definition, definition, AffineFunction2D{}, "");
  document.blocks.addInstance(definition, AffineFunction2D::translation({10, 5}), 0, 0, "");
  const WallCollection walls = collect(document);
  EXPECT_EQ(walls.message, "");
  EXPECT_EQ(walls.blockLeaves, 1u);
  // The translation by (10, 5) takes (0, 0) to (10, 5) and (1, 0) to (11, 5). The single segment
  // shows that the inner LOOP added no second copy.
  EXPECT_EQ(walls.segments, (std::vector<WallSegment>{{10, 5, 11, 5}}));
}

// The first round leaves the clip as set and the second marks it unresolved. Both must end in the
// same refusal, with no walls gathered.
TEST(LeakBlockWalls, ClippedOrUnresolvedInstancesRefuseEvenFarFromTheirWalls) {
  for (const bool unresolved : {false, true}) {
    Document document;
    const std::uint64_t line = addLine(document, {0, 0}, {1, 0}, componentStyle(document));
    const std::uint32_t definition = document.blocks.createDefinitionWithMembers("B", {line});
    const std::uint64_t instance =
        document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
    // The clip lies well away from the wall: any clip at all is refused.
    const std::vector<Vec2> clip{{100, 100}, {200, 100}, {200, 200}};
    ASSERT_TRUE(document.blocks.setInstanceClip(instance, true, false, clip));
    // Only the state changes. The polygon set just before stays as it is.
    if (unresolved) document.blocks.findInstance(instance)->clip.state = kXclipUnresolved;
    document.setInstanceSelection({instance});
    const WallCollection walls = collect(document);
    EXPECT_EQ(walls.message,
              "LEAKSIM: clipped/unresolved BLOCK requires exact clip interpretation");
    EXPECT_TRUE(walls.segments.empty());
  }
}

// A block fan-out whose leaves hold no wall never reaches the segment limit; the placement
// budget ends it.
TEST(LeakBlockWalls, NestedInstanceFanOutMeetsThePlacementLimit) {
  Document document;
  const std::uint32_t leafless = document.blocks.addDefinition("EMPTY", "", {});
  const std::uint32_t middle = document.blocks.addDefinition("MIDDLE", "", {});
  const std::uint32_t top = document.blocks.addDefinition("TOP", "", {});
  // TOP places MIDDLE 1,000 times and each MIDDLE places EMPTY 1,000 times. That makes 1,000,000
  // empty placements, and the 1,000 of MIDDLE push the total over the budget of a million.
  for (int i = 0; i < 1000; ++i) {
    document.blocks.addNestedInsert(middle, leafless, AffineFunction2D{}, "");
    document.blocks.addNestedInsert(top, middle, AffineFunction2D{}, "");
  }
  document.blocks.addInstance(top, AffineFunction2D{}, 0, 0, "");
  const WallCollection walls = collect(document);
  // Block placements are reported with the same text as reference placements, so the word XREF
  // here does not mean that the drawing holds a reference.
  EXPECT_EQ(walls.message, "LEAKSIM: XREF placement limit exceeded");
}

// Reference sources and placements built in code: each source a drawing of its own.
class XrefFixture {
 public:
  // The host shares the fixture's registry, so sources and placements registered later are seen
  // when the host is collected.
  XrefFixture() { host.xrefRegistry = registry; }

  // The returned id serves in two roles: as the source that a placement shows, and as the parent
  // of placements nested inside that drawing.
  std::uint64_t loadedSource(const std::string& name, std::shared_ptr<Document> drawing) {
    return registry->registerLoadedSource("/refs/" + name + ".dwg", std::move(drawing), 1);
  }
  // The drawing holds one line from (0, 0) to (1, 0), so each walked cell adds one segment, and
  // that segment starts at the cell's origin.
  std::uint64_t lineSource(const std::string& name) {
    auto drawing = std::make_shared<Document>();
    addLine(*drawing, {0, 0}, {1, 0}, drawing->defaultEntityStyle());
    return loadedSource(name, drawing);
  }
  // Parent 0 stands for the host drawing. With the fixed spacing of 10, the cell in column c and
  // row r lies at (10c, 10r). Callers check for a nonzero id where a failed registration would
  // make the test meaningless.
  std::uint64_t place(std::uint64_t parent, std::uint64_t source, std::uint16_t columns = 1,
                      std::uint16_t rows = 1) {
    XrefPlacement placement;
    placement.parentSource = parent;
    placement.source = source;
    placement.columnCount = columns;
    placement.rowCount = rows;
    placement.columnSpacing = {10, 0};
    placement.rowSpacing = {0, 10};
    return registry->registerPlacement(placement);
  }

  std::shared_ptr<XrefRegistry> registry = std::make_shared<XrefRegistry>();
  Document host;
};

// The limit on one array is inclusive: 100 by 100 makes 10,000 cells and passes, while 100 by 101
// makes 10,100 and is refused.
TEST(LeakXrefWalls, ArrayCellsAreWalkedUpToTheArrayLimit) {
  XrefFixture fixture;
  const std::uint64_t source = fixture.lineSource("room");
  ASSERT_NE(fixture.place(0, source, 100, 100), 0u);
  WallCollection walls = collect(fixture.host);
  EXPECT_EQ(walls.message, "");
  EXPECT_EQ(walls.xrefPlacements, 10000u);
  ASSERT_EQ(walls.segments.size(), 10000u);
  // The last cell walked is column 99, row 99, so its line starts at 99 * 10 = 990 along both
  // axes.
  EXPECT_EQ(walls.segments.back(), (WallSegment{990, 990, 991, 990}));

  XrefFixture tooLarge;
  ASSERT_NE(tooLarge.place(0, tooLarge.lineSource("room"), 100, 101), 0u);
  walls = collect(tooLarge.host);
  EXPECT_EQ(walls.message, "LEAKSIM: XREF array too large");
  // The array is refused as a whole before its first cell, so no placement is counted.
  EXPECT_EQ(walls.xrefPlacements, 0u);
}

TEST(LeakXrefWalls, NestedReferencesComposeTheirPlacements) {
  XrefFixture fixture;
  // This drawing stays empty, so the walls found below can only come from the inner reference
  // placed in it.
  const auto outerDrawing = std::make_shared<Document>();
  const std::uint64_t outer = fixture.loadedSource("outer", outerDrawing);
  const std::uint64_t inner = fixture.lineSource("inner");
  XrefPlacement shifted;
  shifted.parentSource = 0;
  shifted.source = outer;
  shifted.transform = AffineFunction2D::translation({100, 0});
  ASSERT_NE(fixture.registry->registerPlacement(shifted), 0u);
  ASSERT_NE(fixture.place(outer, inner, 2, 1), 0u);
  const WallCollection walls = collect(fixture.host);
  EXPECT_EQ(walls.message, "");
  // One placement of outer and two cells of inner make three. The array counts by its cells and
  // not as one placement.
  EXPECT_EQ(walls.xrefPlacements, 3u);
  EXPECT_EQ(walls.segments, (std::vector<WallSegment>{{100, 0, 101, 0}, {110, 0, 111, 0}}));

  // The referenced drawing on its own walks the placements it holds, in its own coordinates.
  const WallCollection own = collect(*outerDrawing);
  EXPECT_EQ(own.message, "");
  // The same two cells appear without the host's shift of 100. The test sets no registry on this
  // drawing itself, so registering it as a loaded source has to be enough for its own walk to find
  // them.
  EXPECT_EQ(own.segments, (std::vector<WallSegment>{{0, 0, 1, 0}, {10, 0, 11, 0}}));
}

// Each case builds its fault in a new fixture and compares the exact text, so no case can pass on
// a message left by another.
TEST(LeakXrefWalls, RefusalsNameTheirReason) {
  struct Case {
    const char* name;
    std::function<void(XrefFixture&)> build;
    const char* message;
  };
  const Case cases[] = {
      {"unloaded source",
       [](XrefFixture& f) {
         // The source is registered by its state alone, with no drawing behind it. Placing it must
         // end in a refusal and not in a silently smaller set of walls.
         const std::uint64_t source =
             f.registry->registerSourceState("/refs/gone.dwg", kXrefSourceNotLoaded);
         f.place(0, source);
       },
       "LEAKSIM: an XREF is not loaded"},
      {"clipped placement",
       [](XrefFixture& f) {
         const std::uint64_t id = f.place(0, f.lineSource("clipped"));
         XclipBoundary clip;
         clip.state = kXclipEnabled;
         clip.polygon = {{0, 0}, {1, 0}, {1, 1}};
         f.registry->setPlacementClip(id, clip);
       },
       "LEAKSIM: clipped/unresolved XREF requires exact clip interpretation"},
      {"unresolved clip",
       [](XrefFixture& f) {
         const std::uint64_t id = f.place(0, f.lineSource("unresolved"));
         XclipBoundary clip;
         // No polygon is given: the unresolved state alone is enough to refuse.
         clip.state = kXclipUnresolved;
         f.registry->setPlacementClip(id, clip);
       },
       "LEAKSIM: clipped/unresolved XREF requires exact clip interpretation"},
  };
  for (const Case& c : cases) {
    XrefFixture fixture;
    c.build(fixture);
    EXPECT_EQ(collect(fixture.host).message, c.message) << c.name;
  }
}

TEST(LeakXrefWalls, ATreeWithoutRegistryIsUnresolved) {
  Document document;
  // One tree node without a registry shows that references exist but cannot be followed, so the
  // walk refuses instead of treating the drawing as free of references.
  document.xrefTree.nodes.emplace_back();
  EXPECT_EQ(collect(document).message, "LEAKSIM: unresolved XREF registry");
}

// host -> s1 -> s2 ... : the placements of source k are walked at depth k.
TEST(LeakXrefWalls, NestingDeeperThan64Fails) {
  // With 64 sources the last one is walked at depth 64, which is still allowed. The 65th would be
  // walked at depth 65 and fails. The drawings are empty, so the segment limit plays no part.
  for (const int sources : {64, 65}) {
    XrefFixture fixture;
    std::uint64_t parent = 0;
    for (int i = 0; i < sources; ++i) {
      const std::uint64_t source =
          fixture.loadedSource("level" + std::to_string(i), std::make_shared<Document>());
      ASSERT_NE(fixture.place(parent, source), 0u);
      // Each source becomes the parent of the next placement, which makes a chain. Without this
      // step all sources would sit side by side in the host.
      parent = source;
    }
    const WallCollection walls = collect(fixture.host);
    EXPECT_EQ(walls.message, sources == 64 ? "" : "LEAKSIM: XREF nesting limit exceeded");
  }
}

// Arrays of empty references nested 64 deep would take 10,000^64 cells; the placement budget
// ends the walk after a million.
TEST(LeakXrefWalls, NestedArraysOfEmptyReferencesMeetThePlacementLimit) {
  XrefFixture fixture;
  std::uint64_t parent = 0;
  // The depth of 64 and the 10,000 cells per array both lie exactly on their limits and are
  // allowed, so neither of those checks can end the walk before the placement budget does.
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t source =
        fixture.loadedSource("deep" + std::to_string(i), std::make_shared<Document>());
    ASSERT_NE(fixture.place(parent, source, 100, 100), 0u);
    parent = source;
  }
  const WallCollection walls = collect(fixture.host);
  EXPECT_EQ(walls.message, "LEAKSIM: XREF placement limit exceeded");
  // The count must stop at the budget and not run past it before the failure is noticed.
  EXPECT_LE(walls.xrefPlacements, kMaxWallWalkPlacements);
}

// The order of the entities matters: the arc gets index 0 and the line index 1, and the tests
// select by these numbers. The line lies far from the arc, so the bounds of one cannot lead to the
// other.
std::shared_ptr<DwgSemanticStore> arcAndLineStore() {
  DwgStagingDocument staging = test::stagingDocument();
  DwgStagedEntity arc;
  arc.type = static_cast<std::uint8_t>(DwgStagedType::Arc);
  arc.firstPoint = {0, 0};
  arc.radius = 10.0;
  arc.startAngle = 0.0;
  arc.endAngle = 0.1;
  staging.entities.push_back(arc);
  staging.entities.push_back(test::stagedLine({50, 50}, {60, 50}));
  return test::makeSemanticStore(std::move(staging));
}

// A reference carries both the object's identity and its recorded bounds. The index must lie
// within the store, since it is used to read the bounds directly.
DwgSemanticSelectionRef selectionOf(const DwgSemanticStore& store, std::uint64_t entityIndex) {
  return boxedLeafReference(dwgSourceId(entityIndex), 0, store.entityBounds()[entityIndex], 0);
}

// Goes through the outcomes in turn: no materializer, one that fails without a text, one that
// fails with its own text, and one that succeeds. The collector supplies a general message only
// where the materializer left none.
TEST(LeakImportedWalls, ImportedDrawingsNeedTheMaterializer) {
  Document document;
  document.semanticStore = arcAndLineStore();
  EXPECT_EQ(collect(document).message, "LEAKSIM: DWG geometry requires the native materializer");

  const DwgMaterializer refusing = [](Document&, std::string*) { return false; };
  EXPECT_EQ(collect(document, refusing).message,
            "LEAKSIM: could not materialize imported DWG geometry");
  const DwgMaterializer explaining = [](Document&, std::string* message) {
    *message = "bridge failed";
    return false;
  };
  EXPECT_EQ(collect(document, explaining).message, "bridge failed");

  // The copy loses its imported store and gains a line that the store never held, so finding that
  // line proves that the walls are read from the materialized copy.
  const DwgMaterializer native = [](Document& copy, std::string*) {
    copy.semanticStore.reset();
    addLine(copy, {0, 0}, {0, 7}, copy.defaultEntityStyle());
    return true;
  };
  const WallCollection walls = collect(document, native);
  EXPECT_EQ(walls.message, "");
  EXPECT_EQ(walls.segments, (std::vector<WallSegment>{{0, 0, 0, 7}}));
  // The caller's document must stay untouched: the added line exists only in the copy.
  EXPECT_TRUE(document.store.entityIds().empty());
}

TEST(LeakImportedWalls, SelectedObjectsAreFoundAtTheirBounds) {
  Document document;
  document.semanticStore = arcAndLineStore();
  // A selection of imported objects is answered from the store itself, so this works with the
  // empty materializer that collect passes.
  document.selectedSemantic = {selectionOf(*document.semanticStore, 0)};
  WallCollection walls = collect(document);
  EXPECT_EQ(walls.message, "");
  // A sweep of 0.1 gets the smallest division, 12 segments. The first starts at 10 * cos(0) = 10
  // and the last ends at y = 10 * sin(0.1), about 0.998.
  ASSERT_EQ(walls.segments.size(), 12u);
  EXPECT_NEAR(walls.segments.front().x1, 10.0, 1e-12);
  EXPECT_NEAR(walls.segments.back().y2, 10.0 * std::sin(0.1), 1e-12);

  // The line sits elsewhere; at the arc's recorded bounds it is not found, and nothing else
  // is used in its place.
  DwgSemanticSelectionRef stale = selectionOf(*document.semanticStore, 1);
  stale.bounds = document.semanticStore->entityBounds()[0];
  document.selectedSemantic = {stale};
  walls = collect(document);
  EXPECT_EQ(walls.message,
            "LEAKSIM: imported selection identity not found; no fallback to whole drawing");
  EXPECT_TRUE(walls.segments.empty());

  DwgSemanticSelectionRef inverted = selectionOf(*document.semanticStore, 1);
  // Swapping the x bounds puts the minimum above the maximum. Such a box is reported as an invalid
  // selection, unlike the well-formed box above, which simply finds no match.
  std::swap(inverted.bounds.minX, inverted.bounds.maxX);
  document.selectedSemantic = {inverted};
  EXPECT_EQ(collect(document).message, "LEAKSIM: invalid imported DWG selection");

  // This document has no imported store at all, so the reference has nothing to be looked up in
  // and the message says so.
  Document native;
  native.selectedSemantic = {stale};
  EXPECT_EQ(collect(native).message, "LEAKSIM: semantic selection has no DWG source");
}

// The number of segments grows with the sweep but stays between 12 and 512: a sweep of 30 radians,
// more than four turns, still gives 512. A zero radius or an infinite end angle adds nothing and
// leaves a message.
TEST(LeakImportedWalls, ArcsFlattenWithinTheirSegmentBounds) {
  struct Case {
    double sweep;
    double radius;
    std::size_t segments;
    const char* message;
  };
  const Case cases[] = {
      {0.1, 5.0, 12, ""},
      {1.0, 5.0, 24, ""},
      {30.0, 5.0, 512, ""},
      {1.0, 0.0, 0, "LEAKSIM: invalid semantic ARC"},
      {std::numeric_limits<double>::infinity(), 5.0, 0, "LEAKSIM: invalid semantic ARC"},
  };
  for (const Case& c : cases) {
    DwgSemanticPrimitive arc;
    arc.kind = DwgPrimitiveKind::Arc;
    arc.radius = c.radius;
    arc.startAngle = 0.5;
    arc.endAngle = 0.5 + c.sweep;
    DwgSemanticLeafView leaf;
    leaf.primitive = &arc;
    // The shift by 100 shows that the leaf's transform is applied: with radius 5 the first point
    // has x = 100 + 5 * cos(0.5), about 104.388.
    leaf.transform = AffineFunction2D::translation({100, 0});
    WallCollection walls;
    addImportedLeafWalls(walls, leaf);
    EXPECT_EQ(walls.segments.size(), c.segments) << c.sweep;
    EXPECT_EQ(walls.message, c.message) << c.sweep;
    // Refused arcs leave the list empty, and reading its front would then be undefined.
    if (c.segments != 0) {
      EXPECT_NEAR(walls.segments.front().x1, 100.0 + c.radius * std::cos(0.5), 1e-9);
    }
  }
}

}  // namespace
}  // namespace kv::vqm_leak
