// The scene frame: which pass draws which content (the pass record) and what lands on the
// pixels, for rays, BLOCKEDIT, wipeouts, the magnifier, a clipping plane, the grid, the reuse of
// content by overlay-only repaints and the RenderPerf line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/store/surface_material.h"
#include "dwg/dwg_semantic_store.h"
#include "render/screen/scene/scene_colours.h"
#include "render/screen/scene/scene_stroke.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/render/screen/scene/scene_fixture.h"
#include "tests/support/default_style_lines.h"
#include "tests/support/fake_scene_mirror.h"
#include "tests/support/invisible_content_drawing.h"
#include "tests/support/scoped_variable.h"

namespace kv::ui {
namespace {

using testing::SceneFixture;

constexpr std::uint32_t kBackground = 0x212825;

bool bright(std::uint32_t rgb) {
  return (rgb >> 16 & 0xFF) >= 0x80 && (rgb >> 8 & 0xFF) >= 0x80 && (rgb & 0xFF) >= 0x80;
}

// A ray as an import leaves it: a line whose ray source makes it a ray.
void addRay(Document& doc, Vec2 base, Vec2 direction) {
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  const std::uint64_t id = doc.store.addLine(a, b, doc.defaultEntityStyle());
  doc.store.setCadSource(
      id, test::rayPayload(base.x, base.y, direction.x, direction.y).source(CadSourceKind::kRay));
}

// A definition of two member lines 20 wide and 10 apart, placed twice: at (-40, 20) (returned)
// and at (40, -20).
std::uint64_t addTwoBoxes(Document& doc) {
  EntityStyle member = doc.defaultEntityStyle();
  member.flags |= kStyleNotShownAlone;
  Vec2 a{0, 0}, b{20, 0}, c{0, 10}, d{20, 10};
  const std::uint32_t definition = doc.blocks.createDefinitionWithMembers(
      "BOX", {doc.store.addLine(a, b, member), doc.store.addLine(c, d, member)});
  doc.blocks.refreshDefinitionBounds(definition, doc);
  const std::uint64_t first =
      doc.blocks.addInstance(definition, AffineFunction2D::translation({-40, 20}), 0, 0, "");
  doc.blocks.addInstance(definition, AffineFunction2D::translation({40, -20}), 0, 0, "");
  return first;
}

std::shared_ptr<DwgSemanticStore> importedLine(Vec2 a, Vec2 b, bool withWipeout = false) {
  DwgStagingDocument staged = test::stagingDocument();
  staged.entities.push_back(test::stagedLine(a, b));
  if (withWipeout) staged.entities.push_back(test::stagedWipeout({60, -50}, {70, -40}));
  return test::makeSemanticStore(std::move(staged));
}

compute::DwgGpuPrototypeSource whiteSegment() {
  compute::DwgGpuPrototypeSource prototype;
  prototype.kind = 0;
  prototype.lane = 1;
  return prototype;
}

class SceneFrameTest : public SceneFixture {};

TEST_F(SceneFrameTest, OwnContentTakesTheFastPathUnlessItHoldsKindsOnlyTheSharedRendererDraws) {
  Document lines;
  test::addDefaultStyleLine(lines, {0, 0}, {90, 0});
  drawFrame(lines);
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::OwnFastPath));
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::OwnShared));

  Document ray;
  addRay(ray, {0, 0}, {1, 0});
  drawFrame(ray);
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::OwnShared));
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::OwnFastPath));
  // The ray runs from the canvas centre to its right edge, and not to its left.
  EXPECT_TRUE(bright(rgb(195, 59)) || bright(rgb(195, 60)));
  EXPECT_EQ(rgb(90, 60), kBackground);
}

TEST_F(SceneFrameTest, BlockEditShowsOnlyTheEditedInstanceAndFramesIt) {
  Document doc;
  test::addDefaultStyleLine(doc, {-85, -50}, {-60, -50});
  const std::uint64_t edited = addTwoBoxes(doc);
  doc.semanticStore = importedLine({-90, 40}, {-60, 40});
  doc.blockEditStack = {edited};
  drawFrame(doc);
  const SceneFrameRecord& record = renderer.lastSceneFrame;
  EXPECT_TRUE(record.has(ScenePass::EditedInstance));
  EXPECT_FALSE(record.has(ScenePass::OwnFastPath));
  EXPECT_FALSE(record.has(ScenePass::OwnShared));
  EXPECT_FALSE(record.has(ScenePass::SemanticLeaves));
  // The frame, then the overlays on top of it.
  ASSERT_GE(record.passes.size(), 2u);
  EXPECT_EQ(record.passes[record.passes.size() - 2], ScenePass::BlockEditFrame);
  EXPECT_EQ(record.passes.back(), ScenePass::Overlays);
  // The edited instance's lower line at screen y 40; the other instance and the native and
  // imported lines stay off the canvas.
  EXPECT_TRUE(bright(rgb(70, 39)) || bright(rgb(70, 40)));
  EXPECT_EQ(pixelsOtherThan(kBackground, 140, 70, 161, 90), 0);
  EXPECT_EQ(pixelsOtherThan(kBackground, 10, 105, 45, 115), 0);
  EXPECT_EQ(pixelsOtherThan(kBackground, 5, 15, 45, 25), 0);
  // The frame runs about ten pixels outside the instance's corners.
  EXPECT_NE(rgb(51, 35), kBackground);
  EXPECT_EQ(rgb(30, 35), kBackground);
}

TEST_F(SceneFrameTest, BlockInstancesTakeTheFastPathAndNotTheSharedRenderer) {
  Document doc;
  addTwoBoxes(doc);
  drawFrame(doc);
  const SceneFrameRecord& record = renderer.lastSceneFrame;
  EXPECT_TRUE(record.has(ScenePass::OwnFastPath));
  EXPECT_TRUE(record.has(ScenePass::OwnInstances));
  EXPECT_FALSE(record.has(ScenePass::OwnShared));
  // Both instances: lines at screen y 40 (the first's lower line) and y 80 (the second's).
  EXPECT_TRUE(bright(rgb(70, 39)) || bright(rgb(70, 40)));
  EXPECT_TRUE(bright(rgb(150, 79)) || bright(rgb(150, 80)));
}

// Nothing marked invisible lands on the pixels: a top-level line, a block member, a nested
// insert or a whole instance; the visible line and the block's visible member do.
TEST_F(SceneFrameTest, InvisibleContentIsNotPainted) {
  Document doc;
  test::addInvisibleContent(doc);
  drawFrame(doc);
  // Shown: the line at screen y 60 and the member at y 100.
  EXPECT_TRUE(bright(rgb(20, 59)) || bright(rgb(20, 60)));
  EXPECT_TRUE(bright(rgb(110, 99)) || bright(rgb(110, 100)));
  EXPECT_EQ(pixelsOtherThan(kBackground, 5, 35, 35, 45), 0) << "the invisible line";
  EXPECT_EQ(pixelsOtherThan(kBackground, 95, 75, 125, 95), 0) << "the member and nested insert";
  EXPECT_EQ(pixelsOtherThan(kBackground, 145, 35, 175, 65), 0) << "the invisible instance";
}

TEST_F(SceneFrameTest, TheCompositedBlockSceneIsNotDrawnAgainButWideWorkOfReferencesIs) {
  auto mirror = std::make_shared<test::FakeDirectSceneMirror>();
  Document doc;
  EntityStyle member = doc.defaultEntityStyle();
  member.flags |= kStyleNotShownAlone;
  Vec2 a{-80, 30}, b{-20, 30};
  const std::vector<PolylineVertex> wide{{{20, 30}, 0.0, 6.0, 6.0}, {{80, 30}, 0.0, 6.0, 6.0}};
  const std::uint32_t definition = doc.blocks.createDefinitionWithMembers(
      "XREF", {doc.store.addLine(a, b, member), doc.store.addPolyline(wide, false, member)});
  doc.blocks.refreshDefinitionBounds(definition, doc);
  doc.blocks.setDefinitionXrefPath(definition, true, false, "x.dwg");
  doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  drawFrame(doc);
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::BlockComposite));
  EXPECT_NE(rgb(50, 30), kBackground) << "drawn by the painter without a composite";

  doc.nativeGpuScene = test::fakeGpuScene({whiteSegment()}, mirror);
  doc.nativeGpuScene->bindingWords = {doc.store.changeCount, doc.blocks.revision(), 0};
  renderer.invalidateScene();
  drawFrame(doc);
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::BlockComposite));
  EXPECT_EQ(pixelsOtherThan(kBackground, 15, 25, 85, 35), 0) << "the thin line is the mirror's";
  EXPECT_GT(pixelsOtherThan(kBackground, 125, 25, 175, 35), 200) << "the wide polyline is drawn";
}

TEST_F(SceneFrameTest, AVisibleWipeoutRefusesTheImportedCompositeAndVisitsInDrawOrder) {
  for (const bool wipeout : {false, true}) {
    SCOPED_TRACE(wipeout);
    auto mirror = std::make_shared<test::FakeDirectSceneMirror>();
    Document doc;
    doc.semanticStore = importedLine({-90, 40}, {-60, 40}, wipeout);
    doc.dwgGpuScene = test::fakeGpuScene({whiteSegment()}, mirror);
    drawFrame(doc);
    const SceneFrameRecord& record = renderer.lastSceneFrame;
    EXPECT_EQ(record.has(ScenePass::ImportedComposite), !wipeout);
    EXPECT_EQ(mirror->attempts, wipeout ? 0 : 1);
    EXPECT_EQ(record.leavesInDrawOrder, wipeout);
    EXPECT_TRUE(record.has(ScenePass::SemanticLeaves));
    EXPECT_EQ(renderer.gpuCompositorUsed, wipeout ? 0 : 1);
    // What the mirror drew at the canvas centre stays under the later passes; the leaf visit
    // draws the imported line itself only when the mirror did not draw the linework.
    EXPECT_EQ(rgb(100, 60) == 0xFFFFFF, !wipeout);
    EXPECT_EQ(bright(rgb(20, 19)) || bright(rgb(20, 20)), wipeout);
  }
}

TEST_F(SceneFrameTest, TheMagnifierNeverCompositesAndDrawsNoFrameNorOverlays) {
  auto mirror = std::make_shared<test::FakeDirectSceneMirror>();
  Document doc;
  doc.semanticStore = importedLine({-90, 40}, {-60, 40});
  doc.dwgGpuScene = test::fakeGpuScene({whiteSegment()}, mirror);
  doc.nativeGpuScene = test::fakeGpuScene({whiteSegment()}, mirror);
  doc.nativeGpuScene->bindingWords = {doc.store.changeCount, doc.blocks.revision(), 0};
  overlay.snapMarker = true;
  overlay.snapPoint = {150, 30};
  drawFrame(doc, 1.0, {0, 0}, false);
  EXPECT_EQ(mirror->attempts, 0);
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::Overlays));
  EXPECT_EQ(rgb(144, 30), kBackground);
  drawFrame(doc, 1.0, {0, 0}, true);
  EXPECT_EQ(mirror->attempts, 2) << "the block scene, then the imported scene";
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::BlockComposite));

  Document edited;
  edited.blockEditStack = {addTwoBoxes(edited)};
  drawFrame(edited, 1.0, {0, 0}, false);
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::EditedInstance));
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::BlockEditFrame));
  EXPECT_EQ(rgb(51, 35), kBackground);
}

TEST_F(SceneFrameTest, APlaneMissingTheViewClipsEveryLineAndSkipsFills) {
  Document doc;
  test::addDefaultStyleLine(doc, {-50, 0}, {50, 0});
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidShape;  // an imported solid fill
  doc.store.addSurface({{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}}, doc.defaultEntityStyle(),
                       solid);
  drawFrame(doc);
  EXPECT_GT(pixelsOtherThan(kBackground), 1000);
  doc.clipPlaneEnabled = 1;
  doc.clipPlanePoint = {1000, 0};
  doc.clipPlaneDirection = {1, 0};
  // As the window does after every change of the drawing.
  renderer.invalidateScene();
  drawFrame(doc);
  EXPECT_EQ(pixelsOtherThan(kBackground), 0);
}

TEST_F(SceneFrameTest, GridLinesTakeTheGridColourAtTheirWidths) {
  const struct {
    std::uint32_t background;
    std::uint32_t grid;
  } colours[] = {{0x212825, 0x4D514F}, {0x000000, 0x3A3A3A}, {0xFFFFFF, 0xCDCDCD}};
  for (const auto& c : colours)
    EXPECT_EQ(sceneGridColour(c.background), c.grid) << std::hex << c.background;

  // Spacing 100 at one pixel per unit: the major line x = 0 and the minor line x = 100 fall on
  // pixel columns 99 and 199.
  Document doc;
  drawFrame(doc, 1.0, {0.5, 0.5}, true, true);
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::Grid));
  EXPECT_EQ(rgb(99, 10), 0x4D514Fu);
  const std::uint32_t minor = rgb(199, 10);
  // 0.7 of the grid colour over the background.
  EXPECT_NEAR(static_cast<int>(minor >> 16), 64, 1);
  EXPECT_NEAR(static_cast<int>(minor >> 8 & 0xFF), 69, 1);
  EXPECT_NEAR(static_cast<int>(minor & 0xFF), 66, 1);
  EXPECT_EQ(rgb(150, 10), kBackground);
}

TEST_F(SceneFrameTest, OverlayOnlyRepaintsReuseTheContentUntilTheSceneChanges) {
  Document doc;
  test::addDefaultStyleLine(doc, {0, 0}, {90, 0});
  drawFrame(doc);
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::ReusedContent));
  const auto pointerOnly = [&] {
    drawFrame(doc);
    return renderer.lastSceneFrame.has(ScenePass::ReusedContent);
  };
  EXPECT_TRUE(pointerOnly());
  EXPECT_TRUE(bright(rgb(150, 59)) || bright(rgb(150, 60))) << "the reused content shows";

  test::addDefaultStyleLine(doc, {0, 30}, {90, 30});
  EXPECT_FALSE(pointerOnly()) << "a store edit";
  EXPECT_TRUE(bright(rgb(150, 29)) || bright(rgb(150, 30)));
  EXPECT_TRUE(pointerOnly());
  renderer.invalidateScene();
  EXPECT_FALSE(pointerOnly()) << "invalidateScene";
  drawFrame(doc, 1.0, {5, 0});
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::ReusedContent)) << "a new view";
  drawFrame(doc, 1.0, {5, 0}, false);
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::ReusedContent)) << "the magnifier";
  EXPECT_FALSE(pointerOnly()) << "back to the first view";
  EXPECT_TRUE(pointerOnly());
}

// Dragging a grip moves the drawing's hot grip point without editing the drawing: the frame
// shows that grip filled, and the content kept before may not stand in for it.
TEST_F(SceneFrameTest, TheDrawingsHotGripShowsAndKeepsTheOldContentFromStandingIn) {
  Document doc;
  Vec2 a{0, 0};
  Vec2 b{90, 0};
  doc.setEntitySelection({doc.store.addLine(a, b, doc.defaultEntityStyle())});
  drawFrame(doc);
  EXPECT_EQ(rgb(188, 57), kBackground) << "an idle grip is hollow";
  doc.hotGripPoint = b;
  drawFrame(doc);
  EXPECT_FALSE(renderer.lastSceneFrame.has(ScenePass::ReusedContent));
  EXPECT_EQ(rgb(188, 57), 0xFF00FFu) << "the hot grip is filled";
}

TEST_F(SceneFrameTest, OverlaysLieOverReusedContentAndNeverGoIntoIt) {
  Document doc;
  test::addDefaultStyleLine(doc, {0, 0}, {90, 0});
  overlay.snapMarker = true;
  overlay.snapPoint = {150, 30};
  drawFrame(doc);
  EXPECT_EQ(renderer.lastSceneFrame.passes.back(), ScenePass::Overlays);
  EXPECT_EQ(rgb(144, 30), 0xF2D46Bu) << "the snap square's left edge";

  overlay.snapPoint = {50, 90};
  drawFrame(doc);
  EXPECT_TRUE(renderer.lastSceneFrame.has(ScenePass::ReusedContent));
  EXPECT_EQ(renderer.lastSceneFrame.passes.back(), ScenePass::Overlays);
  EXPECT_EQ(rgb(144, 30), kBackground) << "the marker of the frame before is gone";
  EXPECT_EQ(rgb(44, 90), 0xF2D46Bu);
  EXPECT_TRUE(bright(rgb(150, 59)) || bright(rgb(150, 60))) << "the content stays";
}

// Paints frames of an imported line at 0, 400, 999 and 1000 ms of an injected clock and ends
// the process; the RenderPerf lines go to standard error.
[[noreturn]] void paintFourFramesAndExit() {
  const test::ProgramFonts fonts = test::shippedFonts();
  testing::SceneWindow window;
  UiRenderer renderer;
  if (!renderer.initialize(&window, fonts.programFolder()) || !renderer.beginDraw()) std::exit(2);
  std::uint64_t now = 0;
  renderer.tickMilliseconds = [&] { return now; };
  Document doc;
  doc.semanticStore = importedLine({-90, 40}, {-60, 40});
  Layout layout;
  layout.canvas = {0, 0, testing::kSceneWidth, testing::kSceneHeight};
  for (const std::uint64_t at : {0u, 400u, 999u, 1000u}) {
    now = at;
    // A changed scene each time: an overlay-only repaint would skip the imported content.
    renderer.invalidateScene();
    renderer.drawSceneContent(layout, doc, 1.0, {0, 0}, false, InteractionOverlay{}, true);
  }
  std::exit(0);
}

// Exactly the given number of RenderPerf lines, each complete.
::testing::Matcher<const std::string&> renderPerfLines(std::size_t count) {
  return ::testing::Truly([count](const std::string& out) {
    const std::regex line(
        "\\[Kalvenor RenderPerf\\] semantic_ms=0 leaves=1 textLeaves=0 rootQueries=[0-9]+ "
        "rootReuses=[0-9]+ normalizedHits=[0-9]+ normalizedMisses=[0-9]+ glyphHits=[0-9]+ "
        "glyphMisses=[0-9]+ glyphEntries=[0-9]+ glyphMiB=[0-9]+\\.[0-9]{2} brushes=[0-9]+ "
        "brushHits=[0-9]+ brushMisses=[0-9]+\n");
    std::size_t found = 0;
    for (std::size_t at = out.find("[Kalvenor RenderPerf]"); at != std::string::npos;
         at = out.find("[Kalvenor RenderPerf]", at + 1)) {
      const std::size_t end = out.find('\n', at);
      if (end == std::string::npos || !std::regex_match(out.substr(at, end - at + 1), line))
        return false;
      ++found;
    }
    return found == count;
  });
}

// The reference for a frame of many lines is the drawing library's own stroke of each line, one
// by one, in drawing order. The frame draws them through the coverage batch: planned on the
// workers, sorted into tiles, sub-pixel lines four pixels at a time, each pixel given the exact
// area its lines cover. The library samples 15 sub-rows per pixel, so its coverage is off the
// exact area by up to 1/15: the stated tolerance is 17 levels in 255 for any channel of any
// pixel, and 1 level on average.
TEST_F(SceneFrameTest, AFrameOfManyLinesIsTheirStrokesOneByOneWithinTheAntialiasingTolerance) {
  constexpr std::size_t kLines = 40000;
  Document doc;
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> x(-110, 110);
  std::uniform_real_distribution<double> y(-70, 70);
  std::uniform_real_distribution<double> reach(-1.5, 1.5);
  const std::uint32_t colours[] = {0xFFFFFF, 0xFF4000, 0x20A0FF};
  std::vector<std::pair<std::array<Vec2, 2>, std::uint32_t>> lines;
  for (std::size_t i = 0; i < kLines; ++i) {
    Vec2 a{x(random), y(random)};
    // Mostly within a pixel, every twentieth a few pixels long.
    const double scale = i % 20 == 0 ? 6.0 : 1.0;
    Vec2 b{a.x + scale * reach(random), a.y + scale * reach(random)};
    EntityStyle style = doc.defaultEntityStyle();
    style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
    style.color = colours[(i / 700) % 3];
    doc.store.addLine(a, b, style);
    lines.push_back({{a, b}, style.color});
  }
  drawFrame(doc);
  ASSERT_TRUE(renderer.target());
  std::vector<std::uint32_t> frame;
  for (int py = 0; py < testing::kSceneHeight; ++py)
    for (int px = 0; px < testing::kSceneWidth; ++px)
      frame.push_back(renderer.target()->pixel(px, py));

  platform::ImageCanvas reference(testing::kSceneWidth, testing::kSceneHeight);
  reference.clear(colorWithAlpha(doc.viewportBackground, 1.0f));
  const SceneViewMapping mapping(layout.canvas, {0, 0}, 1.0);
  const Aabb2 view = mapping.viewBox(layout.canvas);
  for (const auto& [ends, colour] : lines) {
    // The frame culls by the line's own bounds, as every painter does: a line just beyond the
    // view whose stroke would reach in by less than half its width is not drawn.
    Aabb2 bounds;
    bounds.expand(ends[0]);
    bounds.expand(ends[1]);
    if (!bounds.intersects(view)) continue;
    platform::VectorPath path;
    const platform::CanvasPoint from = mapping.toScreen(ends[0]);
    const platform::CanvasPoint to = mapping.toScreen(ends[1]);
    path.moveTo(from.x, from.y);
    path.lineTo(to.x, to.y);
    reference.strokePath(path, kMinimumStrokeWidth, colorWithAlpha(colour, 1.0f));
  }
  int worst = 0;
  double total = 0.0;
  std::size_t inked = 0;
  for (int py = 0; py < testing::kSceneHeight; ++py) {
    for (int px = 0; px < testing::kSceneWidth; ++px) {
      const std::uint32_t ours = frame[static_cast<std::size_t>(py * testing::kSceneWidth + px)];
      const std::uint32_t theirs = reference.pixel(px, py);
      inked += (theirs & 0xFFFFFF) != doc.viewportBackground ? 1 : 0;
      for (const int shift : {0, 8, 16}) {
        const int difference = std::abs(static_cast<int>((ours >> shift) & 0xFF) -
                                        static_cast<int>((theirs >> shift) & 0xFF));
        worst = std::max(worst, difference);
        total += difference;
      }
    }
  }
  EXPECT_GT(inked, static_cast<std::size_t>(testing::kSceneWidth * testing::kSceneHeight) * 9 / 10);
  EXPECT_LE(worst, 17);
  EXPECT_LE(total / (3.0 * testing::kSceneWidth * testing::kSceneHeight), 1.0);
}

// The switch is read once per process: each value runs in a fresh copy of this program.
TEST(RenderPerf, OneLineASecondWhenSwitchedOnByAShortValue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [value, lines] : {std::pair{"yes", 2u}, {"yyyyyyyy", 0u}, {"0", 0u}}) {
    SCOPED_TRACE(value);
    const test::ScopedVariable variable("KALVENOR_PROFILE_RENDER", value);
    EXPECT_EXIT(paintFourFramesAndExit(), ::testing::ExitedWithCode(0), renderPerfLines(lines));
  }
}

}  // namespace
}  // namespace kv::ui
