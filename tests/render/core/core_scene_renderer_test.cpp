// The walk of the core scene renderer, observed through its statistics and the frame bracket.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/store/surface_material.h"
#include "document/document.h"
#include "render/core/core_scene_renderer.h"
#include "tests/render/core/recording_backend.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv::render {
namespace {

using testing::everything;
using testing::RecordingBackend;

// Small drawings are built in memory, walked by a CoreSceneRenderer into a RecordingBackend, and
// judged by the returned statistics and the recorded calls and lines. Tests that need only counts
// go through renderOnce, those that need only the recording through renderDocument, and the others
// keep the renderer and back end themselves. ReferenceGraph supplies a host and a registry whose
// sources hold one line each, so the count of native entities drawn also tells how many reference
// cells were walked. Sources and placements are registered first, placements are then adjusted in
// the registry's own records, and the render comes last.
std::uint64_t addLine(Document& doc, Vec2 a, Vec2 b, std::int32_t layer = 0) {
  EntityStyle style = doc.defaultEntityStyle();
  style.layerId = layer;
  return doc.store.addLine(a, b, style);
}

// Viewport and scale are fixed and do not follow from the view: a view 20 units wide still counts
// one unit per pixel. Only the view rectangle varies between tests.
FrameInfo frameOf(Aabb2 view) {
  FrameInfo frame;
  frame.viewRect = view;
  frame.viewportWidth = 800;
  frame.viewportHeight = 600;
  frame.unitsPerPixel = 1.0;
  return frame;
}

// Renderer and back end are new on every call, so two renders of one document in a test share no
// state but the document and the options passed in.
SceneRenderStats renderOnce(const Document& doc, Aabb2 view,
                            const SceneRenderOptions& options = everything()) {
  CoreSceneRenderer renderer;
  RecordingBackend backend;
  return renderer.render(doc, frameOf(view), backend, options);
}

// The counterpart of renderOnce: it drops the statistics and returns the recording. The fixed view
// of 100 units each way has to hold whatever the calling test draws.
RecordingBackend renderDocument(const Document& doc) {
  CoreSceneRenderer renderer;
  RecordingBackend backend;
  renderer.render(doc, frameOf({-100, -100, 100, 100}), backend, everything());
  return backend;
}

// A host with a reference registry and loaded source drawings, each holding one line.
struct ReferenceGraph {
  // Both host fields and the struct share one registry, so sources and placements added later are
  // seen by a render of the host without another step.
  ReferenceGraph() {
    registry = std::make_shared<XrefRegistry>();
    host.xrefRegistry = registry;
    host.xrefRegistryWeak = registry;
  }

  // A loaded source with a line from (0, 0) to (1, 1).
  std::uint64_t addSource(const std::string& name) {
    auto doc = std::make_shared<Document>();
    addLine(*doc, {0, 0}, {1, 1});
    // Keeping the pointer lets a test change a source after it was registered.
    sources.push_back(doc);
    // The document is handed over already loaded, so nothing has to exist under this path; a
    // different name gives each source a path of its own.
    return registry->registerLoadedSource("/nonexistent/" + name + ".dwg", doc, 1);
  }

  // Parent 0 stands for the host; any other parent is an id returned by addSource, which nests the
  // placement in that source.
  std::uint64_t place(std::uint64_t parent, std::uint64_t source, Vec2 at) {
    XrefPlacement placement;
    placement.parentSource = parent;
    placement.source = source;
    placement.transform = AffineFunction2D::translation(at);
    // The counter rises before use, giving the keys "1", "2" and so on, so two placements of the
    // same source under the same parent still differ.
    placement.key = std::to_string(++keys);
    return registry->registerPlacement(placement);
  }

  // Gives write access to a placement that is already registered, so a test can set fields that
  // place does not take. The reference points at the registry's own record, and the tests finish
  // with it before they register anything more. An unknown id throws.
  XrefPlacement& placement(std::uint64_t id) {
    for (const XrefPlacement* p : registry->placementsOf(0)) {
      if (p->id == id) return const_cast<XrefPlacement&>(*p);
    }
    // A nested placement is listed under its parent source and not under 0, so each source is
    // searched as well.
    for (const XrefSource& s : registry->sources()) {
      for (const XrefPlacement* p : registry->placementsOf(s.id)) {
        if (p->id == id) return const_cast<XrefPlacement&>(*p);
      }
    }
    throw std::runtime_error("no placement");
  }

  Document host;
  std::shared_ptr<XrefRegistry> registry;
  // In the order of the addSource calls, so front() is the first source registered.
  std::vector<std::shared_ptr<Document>> sources;
  int keys = 0;
};

TEST(CoreSceneRenderer, EmptyViewsStillBracketTheFrame) {
  Document doc;
  // With a line in the document, an empty result comes from the view and not from an empty
  // drawing.
  addLine(doc, {0, 0}, {1, 1});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first view is inverted on both axes. The other two hold a NaN in the minimum or the
  // maximum; every ordered comparison with NaN is false, so a plain check for maximum below
  // minimum would let them through.
  const Aabb2 views[] = {{10, 10, 0, 0}, {nan, 0, 10, 10}, {0, 0, 10, nan}};
  for (const Aabb2& view : views) {
    CoreSceneRenderer renderer;
    RecordingBackend backend;
    const SceneRenderStats stats = renderer.render(doc, frameOf(view), backend, everything());
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(stats, SceneRenderStats{});
    // A frame with nothing to draw counts as finished. A caller that repeats slices until
    // completed is set would otherwise never stop on such a view.
    EXPECT_EQ(stats.completed, 1);
  }
}

// A transform of six zeros maps every point to the origin and has no inverse. The host's own line
// must still be drawn, so the bad placement costs its branch and not the frame.
TEST(CoreSceneRenderer, NonInvertiblePlacementDrawsNothingOfItsBranch) {
  ReferenceGraph graph;
  addLine(graph.host, {0, 0}, {1, 1});
  const std::uint64_t source = graph.addSource("a");
  const std::uint64_t placed = graph.place(0, source, {0, 0});
  graph.placement(placed).transform = {0, 0, 0, 0, 0, 0};
  const SceneRenderStats stats = renderOnce(graph.host, {-10, -10, 10, 10});
  EXPECT_EQ(stats.nativeDrawn, 1u);
  // The source's line is not even a candidate: the branch is given up before its entities are
  // counted.
  EXPECT_EQ(stats.nativeCandidates, 1u);
}

TEST(CoreSceneRenderer, PaperLayerIsHiddenOnRequest) {
  Document doc;
  const std::uint32_t paper = *doc.layers.ensureLayer("paper");
  addLine(doc, {0, 0}, {1, 1});
  addLine(doc, {0, 0}, {1, 1}, static_cast<std::int32_t>(paper));
  SceneRenderOptions options = everything();
  // The same document with the option unset draws both lines, which shows that the name "paper"
  // alone hides nothing.
  EXPECT_EQ(renderOnce(doc, {-10, -10, 10, 10}, options).nativeDrawn, 2u);
  options.hidePaperLayer = 1;
  const SceneRenderStats hidden = renderOnce(doc, {-10, -10, 10, 10}, options);
  // Candidates are counted before the layer is consulted, so hiding a layer lowers only the drawn
  // count.
  EXPECT_EQ(hidden.nativeCandidates, 2u);
  EXPECT_EQ(hidden.nativeDrawn, 1u);
}

// A frozen layer shows nothing when not plotting either, as the block content on it does not.
TEST(CoreSceneRenderer, FrozenLayersShowNothing) {
  Document doc;
  const std::uint32_t frozen = *doc.layers.ensureLayer("frozen");
  // Only the frozen state is changed, so switching the layer off plays no part in the result.
  doc.layers.setLayerFrozen(frozen, true);
  addLine(doc, {0, 0}, {1, 1});
  addLine(doc, {0, 0}, {2, 2}, static_cast<std::int32_t>(frozen));
  const SceneRenderStats stats = renderOnce(doc, {-10, -10, 10, 10});
  EXPECT_EQ(stats.nativeCandidates, 2u);
  EXPECT_EQ(stats.nativeDrawn, 1u);
}

// The plane passes through the origin with direction (1, 0). One line spans x from 1 to 2 and the
// other from -2 to -1, so each lies wholly on one side and neither has to be cut.
TEST(CoreSceneRenderer, DrawingClipPlaneCullsEntitiesOnTheRemovedSide) {
  Document doc;
  addLine(doc, {1, 0}, {2, 1});
  addLine(doc, {-2, 0}, {-1, 1});
  doc.clipPlaneEnabled = 1;
  doc.clipPlanePoint = {0, 0};
  doc.clipPlaneDirection = {1, 0};
  EXPECT_EQ(renderOnce(doc, {-10, -10, 10, 10}).nativeDrawn, 1u);
}

TEST(CoreSceneRenderer, ArrayReferenceDrawsEveryCell) {
  ReferenceGraph graph;
  const std::uint64_t source = graph.addSource("a");
  XrefPlacement& placed = graph.placement(graph.place(0, source, {0, 0}));
  placed.columnCount = 3;
  placed.rowCount = 2;
  placed.columnSpacing = {10, 0};
  placed.rowSpacing = {0, 10};
  // The reference is drawn at twice its size; the steps stay in host units.
  placed.transform = AffineFunction2D{0, 0, 2, 0, 0, 2};
  CoreSceneRenderer renderer;
  RecordingBackend backend;
  const SceneRenderStats stats =
      renderer.render(graph.host, frameOf({-100, -100, 100, 100}), backend, everything());
  // Three columns by two rows make six cells. Each cell counts as a reference drawn and as a cell
  // drawn, and brings the source's single line.
  EXPECT_EQ(stats.xrefsDrawn, 6u);
  EXPECT_EQ(stats.xrefCellsDrawn, 6u);
  EXPECT_EQ(stats.nativeDrawn, 6u);
  // A set leaves the order in which cells are drawn open; only the positions matter.
  std::set<std::pair<double, double>> starts;
  for (const auto& line : backend.lines) {
    starts.insert({line.a.x, line.a.y});
    // The source line runs from (0, 0) to (1, 1), so at twice the size its ends differ by (2, 2).
    EXPECT_EQ(line.b - line.a, (Vec2{2, 2}));
    EXPECT_EQ(line.style.reference, 1);
  }
  // Had the steps been scaled with the content, the columns would start at 0, 20 and 40 instead.
  const std::set<std::pair<double, double>> expected{{0, 0},  {10, 0},  {20, 0},
                                                     {0, 10}, {10, 10}, {20, 10}};
  EXPECT_EQ(starts, expected);
}

TEST(CoreSceneRenderer, DepthLimitCutsOnceAtTheLimit) {
  ReferenceGraph graph;
  std::uint64_t parent = 0;
  // Each source becomes the parent of the next, which makes one chain of 33 levels, one more than
  // the limit of 32 set below.
  for (int level = 0; level < 33; ++level) {
    const std::uint64_t source = graph.addSource("level" + std::to_string(level));
    // A placement that was refused would shorten the chain and make the counts below meaningless,
    // so the test stops here.
    ASSERT_NE(graph.place(parent, source, {0, 0}), 0u);
    parent = source;
  }
  SceneRenderOptions options = everything();
  options.xrefDepthLimit = 32;
  const SceneRenderStats stats = renderOnce(graph.host, {-10, -10, 10, 10}, options);
  EXPECT_EQ(stats.xrefsDrawn, 32u);
  // The walk draws levels 1 to 32 and meets level 33 once, so there is one cut, and the line of
  // that level is missing from the native count.
  EXPECT_EQ(stats.xrefDepthCuts, 1u);
  EXPECT_EQ(stats.nativeDrawn, 32u);
}

TEST(CoreSceneRenderer, OverlayIsDrawnWithoutItsReferences) {
  ReferenceGraph graph;
  const std::uint64_t overlay = graph.addSource("overlay");
  const std::uint64_t nested = graph.addSource("nested");
  // The flag belongs to the placement in the host, not to the source. The nested reference below
  // is an ordinary one and is left out because of its parent.
  graph.placement(graph.place(0, overlay, {0, 0})).overlay = 1;
  graph.place(overlay, nested, {0, 0});
  const SceneRenderStats stats = renderOnce(graph.host, {-10, -10, 10, 10});
  EXPECT_EQ(stats.xrefsDrawn, 1u);
  EXPECT_EQ(stats.nativeDrawn, 1u);
  // Leaving out the references of an overlay is not a depth cut and must not be reported as one.
  EXPECT_EQ(stats.xrefDepthCuts, 0u);
}

TEST(CoreSceneRenderer, PlacementLayerHidesOnlyWhenItExists) {
  ReferenceGraph graph;
  const std::uint32_t off = *graph.host.layers.ensureLayer("off");
  graph.host.layers.setLayerOn(off, false);
  const std::uint64_t source = graph.addSource("a");
  graph.placement(graph.place(0, source, {0, 0})).layerId = off;
  // The host has no layer 999. A placement on an unknown layer is drawn, while the one on the
  // existing layer that is switched off is not.
  graph.placement(graph.place(0, source, {2, 0})).layerId = 999;
  const SceneRenderStats stats = renderOnce(graph.host, {-10, -10, 10, 10});
  EXPECT_EQ(stats.xrefsDrawn, 1u);
}

// The links run from the host to A, from A to B, and from B both back to A and on to C. The link
// back must end only its own branch, so that C, which follows it in the list, is still reached.
TEST(CoreSceneRenderer, LegacyLinkCycleIsCutAndItsSiblingDrawn) {
  auto registry = std::make_shared<LegacyLinkRegistry>();
  Document host;
  host.legacyLinks = registry;
  std::vector<std::shared_ptr<Document>> docs;
  for (std::uint64_t id = 1; id <= 3; ++id) {
    auto doc = std::make_shared<Document>();
    addLine(*doc, {0, 0}, {1, 1});
    // The registry's entries refer to the documents, so a document gets the registry through its
    // weak field; owning pointers in both directions would keep each other alive.
    doc->legacyLinksWeak = registry;
    // Ids start at 1, so the source with a given id is docs[id - 1].
    registry->entries.push_back({id, {}, {}, doc, 0});
    docs.push_back(doc);
  }
  // The tag identifies the projection itself and the source names the entry it shows; the tags
  // from 10 up cannot be confused with the source ids 1 to 3.
  const auto link = [](std::uint64_t tag, std::uint64_t source) {
    LegacyLinkedProjection projection;
    projection.id = tag;
    projection.sourceId = source;
    return projection;
  };
  host.legacyProjections.records = {link(10, 1)};
  docs[0]->legacyProjections.records = {link(11, 2)};
  // B links back to A, and to C beside it.
  docs[1]->legacyProjections.records = {link(12, 1), link(13, 3)};
  const SceneRenderStats stats = renderOnce(host, {-10, -10, 10, 10});
  EXPECT_EQ(stats.legacyLinkCycles, 1u);
  // A, B and C are drawn once each. The host has no line of its own, so the three native lines
  // come from them.
  EXPECT_EQ(stats.legacyLinksDrawn, 3u);
  EXPECT_EQ(stats.legacyLinkCellsDrawn, 3u);
  EXPECT_EQ(stats.nativeDrawn, 3u);

  SceneRenderOptions shallow = everything();
  // With a limit of 1, A is drawn and its link to B is cut. B is never entered, so its link back
  // to A is not met and no cycle is counted.
  shallow.legacyLinkDepthLimit = 1;
  const SceneRenderStats cut = renderOnce(host, {-10, -10, 10, 10}, shallow);
  EXPECT_EQ(cut.legacyLinksDrawn, 1u);
  EXPECT_EQ(cut.legacyLinkDepthCuts, 1u);
  EXPECT_EQ(cut.legacyLinkCycles, 0u);
}

TEST(CoreSceneRenderer, LegacyLinkClipPolygonCullsSourceContent) {
  auto registry = std::make_shared<LegacyLinkRegistry>();
  Document host;
  host.legacyLinks = registry;
  auto source = std::make_shared<Document>();
  addLine(*source, {0, 0}, {1, 1});
  addLine(*source, {5, 5}, {6, 6});
  registry->entries.push_back({1, {}, {}, source, 0});
  LegacyLinkedProjection link;
  link.id = 10;
  link.sourceId = 1;
  // The square from -1 to 2 holds the first line of the source entirely and lies clear of the
  // second, which starts at (5, 5).
  link.clipPolygon = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
  host.legacyProjections.records = {link};
  EXPECT_EQ(renderOnce(host, {-10, -10, 10, 10}).nativeDrawn, 1u);
  // Two vertices are no boundary: nothing is clipped.
  host.legacyProjections.records[0].clipPolygon = {{-1, -1}, {2, 2}};
  EXPECT_EQ(renderOnce(host, {-10, -10, 10, 10}).nativeDrawn, 2u);
}

// The array has more than four billion cells, so the work must follow the view and the bound, not
// the array's size. Each line covers one unit of a ten unit step, which makes it easy to tell
// which cells a view touches.
TEST(CoreSceneRenderer, HugeArrayExpandsOnlyCellsInViewWithinTheBound) {
  ReferenceGraph graph;
  const std::uint64_t source = graph.addSource("a");
  XrefPlacement& placed = graph.placement(graph.place(0, source, {0, 0}));
  placed.columnCount = 65535;
  placed.rowCount = 65535;
  placed.columnSpacing = {10, 0};
  placed.rowSpacing = {0, 10};
  // leftOut counts cells that the bound kept out, not those outside the view: it is 0 for the
  // small views although nearly the whole array lies beyond them. In the far view the columns at
  // 10000 and 10010 reach in, those at 9990 and 10020 do not, and likewise for the rows.
  struct Case {
    const char* name;
    Aabb2 view;
    std::uint64_t drawn;
    std::uint64_t leftOut;
  };
  // The ull suffix keeps the product, 4,294,836,225, out of int arithmetic, where it would
  // overflow.
  const std::uint64_t all = 65535ull * 65535ull;
  const Case cases[] = {
      {"four cells at the origin", {-1, -1, 12, 12}, 4, 0},
      {"four cells far inside", {10000.5, 20000.5, 10011.5, 20011.5}, 4, 0},
      {"full view",
       {-1, -1, 655360, 655360},
       kMaxReferenceCellsPerRender,
       all - kMaxReferenceCellsPerRender},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneRenderStats stats = renderOnce(graph.host, c.view);
    EXPECT_EQ(stats.xrefsDrawn, c.drawn);
    EXPECT_EQ(stats.nativeDrawn, c.drawn);
    EXPECT_EQ(stats.referenceCellsLeftOut, c.leftOut);
  }
}

// With 25 lines and at most ten draws a slice, the render needs at least three calls. Together
// they must draw each line exactly once, with no gap or repeat where one slice ends and the next
// begins.
TEST(CoreSceneRenderer, SlicesResumeWhereTheLastStopped) {
  Document doc;
  for (int i = 0; i < 25; ++i)
    addLine(doc, {i * 1.0, 0}, {i + 0.5, 1});
  // The budget carries the resume position from one call to the next, so the same object must
  // serve all slices of one render.
  SceneRenderBudget budget;
  budget.maxDrawsPerSlice = 10;
  SceneRenderOptions options = everything();
  options.progress = &budget;
  CoreSceneRenderer renderer;
  std::uint64_t drawn = 0;
  int calls = 0;
  std::map<double, int> timesDrawn;
  for (;;) {
    // Bounds the loop, so that a render which never completes fails the test instead of hanging
    // it.
    ASSERT_LT(++calls, 100);
    RecordingBackend backend;
    const SceneRenderStats stats = renderer.render(doc, frameOf({-1, -1, 30, 2}), backend, options);
    for (const auto& line : backend.lines)
      ++timesDrawn[line.a.x];
    EXPECT_EQ(backend.calls.front(), "begin");
    EXPECT_EQ(backend.calls.back(), "end");
    // Every slice has to draw something, otherwise the caller would repeat the same position for
    // ever.
    EXPECT_GE(stats.nativeDrawn, 1u);
    EXPECT_LE(stats.nativeDrawn, 10u);
    drawn += stats.nativeDrawn;
    if (stats.completed != 0) break;
    // A slice that reports itself unfinished must have left at least one line undrawn.
    EXPECT_LT(drawn, 25u);
  }
  EXPECT_EQ(drawn, 25u);
  // The starts are the whole numbers 0 to 24, which a double holds exactly, so they serve as map
  // keys without rounding.
  EXPECT_EQ(timesDrawn.size(), 25u);
  for (const auto& [x, times] : timesDrawn)
    EXPECT_EQ(times, 1) << "line at " << x;
  EXPECT_EQ(budget.resumeIndex, 25u);
  EXPECT_GE(calls, 3);
}

// Lines are told apart by their y.
std::vector<double> lineOrder(const RecordingBackend& backend) {
  std::vector<double> order;
  for (const auto& line : backend.lines)
    order.push_back(line.a.y);
  return order;
}

// An instance of a one-line definition; the line lies at height y.
std::uint64_t addLineInstance(Document& doc, double y) {
  EntityStyle style = doc.defaultEntityStyle();
  // The member shows only through its instance; drawn on its own as well, it would appear twice in
  // the order.
  style.flags |= kStyleNotShownAlone;
  Vec2 a{0, y};
  Vec2 b{5, y};
  const std::uint64_t line = doc.store.addLine(a, b, style);
  const std::uint32_t definition = doc.blocks.createDefinitionWithMembers("B", {line});
  return doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
}

TEST(CoreSceneRenderer, DrawOrderFollowsHandlesOnlyWithWipeouts) {
  Document doc;
  addLineInstance(doc, 2);
  const std::uint64_t early = addLine(doc, {0, 1}, {5, 1});
  addLine(doc, {0, 3}, {5, 3});
  // Without a wipeout the document's own lines come first and the instance after them, although
  // the instance was added before both.
  EXPECT_EQ(lineOrder(renderDocument(doc)), (std::vector<double>{1, 3, 2}));

  // The handles put the line at y 1 before the instance at y 2. The line at y 3 gets no handle
  // here and is expected last.
  doc.store.setEntityHandle(early, 0x10);
  const std::uint64_t instance = doc.blocks.instances().front().instanceId;
  doc.blocks.findInstance(instance)->sourceHandle = 0x20;
  // The handle was written straight into the instance's record, so the change of the blocks is
  // announced by hand.
  doc.blocks.bumpRevision();
  SurfaceMaterial wipeout;
  wipeout.kind = kMaterialVisibleWipeout;
  // The wipeout lies far from the lines and covers none of them; its presence in the document is
  // enough to switch the order.
  doc.store.addSurface({{{50, 50}, {60, 50}, {60, 60}}}, doc.defaultEntityStyle(), wipeout);
  EXPECT_EQ(lineOrder(renderDocument(doc)), (std::vector<double>{1, 2, 3}));
}

TEST(CoreSceneRenderer, ReferencedEntitiesAreNeverSelected) {
  ReferenceGraph graph;
  const std::uint64_t source = graph.addSource("a");
  graph.place(0, source, {0, 0});
  Document& loaded = *graph.sources.front();
  // The source selects its own line, which must have no effect once it is drawn as a reference.
  loaded.setEntitySelection({loaded.store.entityIds().front()});
  addLine(graph.host, {0, 5}, {1, 5});
  graph.host.setEntitySelection({graph.host.store.entityIds().front()});
  const RecordingBackend backend = renderDocument(graph.host);
  ASSERT_EQ(backend.lines.size(), 2u);
  for (const auto& line : backend.lines) {
    // The host's line lies at y 5 and the source's starts at y 0, which tells them apart in the
    // recording.
    const bool own = line.a.y == 5;
    EXPECT_EQ(line.style.reference, own ? 0 : 1);
    EXPECT_EQ(line.style.selected, own ? 1 : 0);
  }
}

}  // namespace
}  // namespace kv::render
