// The fast painter of imported leaves: skipped leaves and counting, colours under selection,
// locks, peers and in-place edits, and what each primitive asks the canvas to draw.
#include "render/screen/scene/semantic_leaf_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/codec/little_endian.h"
#include "document/document.h"
#include "dwg/dwg_semantic_primitive.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/render/screen/scene/recording_surface.h"
#include "tests/render/screen/scene/scene_fixture.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv::ui {
namespace {

using testing::RecordingSurface;

// Paints single leaves through drawSemanticLeaf and checks the resulting lines, fills, texts and
// rasters, along with the chord count and hatch key helpers. The fixture keeps one document and
// one primitive, which a test edits before it calls paint(). That call builds a new pass and
// recording surface, so drawing counts start at zero, while texts, rasters and the renderer's
// hatch cache carry over between paints of the same test. The last test draws to a real image
// canvas and reads a pixel row. The source id is made from 4, the entity index that leafOf gives
// its leaves.
constexpr std::uint64_t kSource = dwgSourceId(4);

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so the count must
// be limited to 8 to 512 while it is still a double. NaN takes the lower limit, infinity the
// upper.
TEST(ArcChordCount, ClampsAsANumberBeforeAnyConversion) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double sweep, radius, axes, scale;
    std::uint32_t chords;
  };
  // A full circle of radius 100 is 628.3 pixels long, and its 105 chords match one per 6 pixels,
  // rounded up. A quarter circle of radius 1 falls to the minimum of 8, and radius 10000 is held
  // at 512. The product of three 1e300 factors overflows to infinity and is held there too.
  for (const Case& c :
       {Case{std::numbers::pi / 2, 1.0, 1.0, 1.0, 8},
        Case{2 * std::numbers::pi, 10000.0, 1.0, 1.0, 512},
        Case{2 * std::numbers::pi, 100.0, 1.0, 1.0, 105}, Case{nan, 1.0, 1.0, 1.0, 8},
        Case{1e300, 1.0, 1.0, 1.0, 512}, Case{1e300, 1e300, 1e300, 1e300, 512},
        Case{inf, 1.0, 1.0, 1.0, 512}, Case{1.0, 1.0, nan, 1.0, 8}}) {
    EXPECT_EQ(arcChordCount(c.sweep, c.radius, c.axes, c.scale), c.chords)
        << c.sweep << " " << c.radius;
  }
}

TEST(LeafHatchKey, MixesSourceAndLeaf) {
  EXPECT_NE(leafHatchKey(kSource, 0), leafHatchKey(kSource, 1));
  EXPECT_NE(leafHatchKey(kSource, 0), leafHatchKey(kSource + 1, 0));
  // Spells out the mixing for source 7 and leaf 3 so that a change of formula is noticed. The
  // first step is 7 + 192 + 0 plus the constant, and the unsigned arithmetic wraps modulo 2 to the
  // 64th.
  const std::uint64_t seed = 7 + (3ull << 6) + (3ull >> 2) + 0x9E3779B97F4A7C15ull;
  EXPECT_EQ(leafHatchKey(7, 3), seed ^ ((seed << 7) + 3 + (seed >> 3) + 0xBF58476D1CE4E5B9ull));
}

// Leaves painted on a recording surface of the fixture's 200 x 120 canvas, origin at its centre.
class LeafPainterTest : public testing::SceneFixture {
 protected:
  LeafPainterTest() { primitive.style = doc.defaultEntityStyle(); }

  // The leaf keeps a pointer to the primitive, which must outlive it. The bounds are a fixed box
  // around the origin, not computed from the geometry, and they overlap the view even when a test
  // draws something much larger.
  DwgSemanticLeafView leafOf(const DwgSemanticPrimitive& p) const {
    DwgSemanticLeafView leaf;
    leaf.primitive = &p;
    leaf.bounds = {-50, -50, 50, 50};
    leaf.reference = kSource;
    leaf.entityIndex = 4;
    return leaf;
  }

  // The pass works on the fixture's own members, and its callbacks capture the fixture, so it must
  // not outlive the test. Text and raster requests are only noted in lists, not drawn. An empty
  // plane stack is handed over as a null pointer.
  SemanticLeafPass pass(RecordingSurface& surface) {
    return SemanticLeafPass{
        doc,
        renderer,
        surface,
        mapping,
        mapping.viewBox(layout.canvas),
        planes.planes.empty() ? nullptr : &planes,
        peers,
        clipStacks,
        scratch,
        [this](const ScreenText& text) {
          texts.push_back({std::string(text.text), text.height, text.rgb, text.options.allowSmall,
                           text.options.budgeted});
        },
        [this](std::shared_ptr<const CadRasterPreview>, const render::RasterCorners&,
               std::span<const Vec2> clip) { rasters.push_back(clip.size()); },
        true};
  }

  RecordingSurface paint(const DwgSemanticLeafView& leaf) {
    RecordingSurface surface;
    SemanticLeafPass p = pass(surface);
    drawSemanticLeaf(p, leaf);
    // The count lives in the pass, which ends with this call, so it is copied out for the test to
    // read.
    leafCount = p.leafCount;
    return surface;
  }
  RecordingSurface paint() { return paint(leafOf(primitive)); }

  struct Text {
    std::string text;
    float height;
    std::uint32_t rgb;
    std::uint8_t allowSmall;
    std::uint8_t budgeted;
  };

  Document doc;
  DwgSemanticPrimitive primitive;
  // The base class is constructed first, so its layout is ready for use here.
  SceneViewMapping mapping{layout.canvas, {0, 0}, 1.0};
  ClippingPlaneStack planes;
  BlockEditPeers peers;
  SceneClipStackCache clipStacks;
  SceneStrokeScratch scratch;
  std::vector<Text> texts;
  std::vector<std::size_t> rasters;
  std::uint64_t leafCount = 0;
};

void makeLine(DwgSemanticPrimitive& p, Vec2 a, Vec2 b) {
  p.kind = DwgPrimitiveKind::Segment;
  p.firstPoint = a;
  p.secondPoint = b;
}

TEST_F(LeafPainterTest, ReplacedRootsAreSkippedUncountedAndNestedLeavesDrawn) {
  makeLine(primitive, {-10, 0}, {10, 0});
  // The overlay entry under this source makes a root leaf count as replaced. It is skipped before
  // it is counted, so the leaf count stays 0 as well.
  doc.dwgEditOverlay[kSource] = 99;
  EXPECT_EQ(paint().drawCalls(), 0u);
  EXPECT_EQ(leafCount, 0u);
  DwgSemanticLeafView nested = leafOf(primitive);
  // An instance key marks the leaf as nested. It carries the same source reference, yet the
  // overlay entry does not hide it.
  nested.instanceKey = 5;
  EXPECT_EQ(paint(nested).lines.size(), 1u);
  EXPECT_EQ(leafCount, 1u);
}

TEST_F(LeafPainterTest, SelectionLocksPeersAndInPlaceEditsDecideTheColour) {
  makeLine(primitive, {-10, 0}, {10, 0});
  const std::uint32_t lockedLayer = *doc.layers.ensureLayer("LOCKED");
  ASSERT_TRUE(doc.layers.setLayerLocked(lockedLayer, true));
  // The layer is locked from here to the end of the test, so the later colours include its effect.
  primitive.style.layerId = static_cast<std::int32_t>(lockedLayer);
  DwgSemanticSelectionRef selected;
  selected.sourceId = kSource;
  doc.selectedSemantic.push_back(selected);
  RecordingSurface surface = paint();
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_EQ(surface.lines[0].rgb, 0xFF00FFu) << "selected wins over locked";
  EXPECT_FLOAT_EQ(surface.lines[0].width, 1.15f) << "selection keeps the width";

  // Selection overrides the other colour rules, so it has to be cleared before the dimming can be
  // seen.
  doc.selectedSemantic.clear();
  doc.editScopeRoot = 77;
  peers.definitionId = 3;
  // The only peer box starts at 1000, far from the leaf's box of -50 to 50, so the leaf does not
  // count as a peer of the block being edited.
  peers.boxes = {{1000, 1000, 1100, 1100}};
  peers.unionBox = peers.boxes.front();
  surface = paint();
  ASSERT_EQ(surface.lines.size(), 1u);
  // The value fits two dimmings. 0x4D2900, expected below for a single one, is (77, 41, 0), and
  // 0.3 times that rounds to (23, 12, 0), which is 0x170C00.
  EXPECT_EQ(surface.lines[0].rgb, 0x170C00u);

  // The layer is still locked and the edit scope still open. Only this flag is added, and it
  // reduces the two dimmings to one.
  primitive.style.flags |= kStyleXrefMember;
  surface = paint();
  EXPECT_EQ(surface.lines[0].rgb, 0x4D2900u) << "reference content is dimmed once";
}

TEST_F(LeafPainterTest, FrozenOffAndMissingLayersDrawNothing) {
  makeLine(primitive, {-10, 0}, {10, 0});
  const std::uint32_t frozen = *doc.layers.ensureLayer("FROZEN");
  ASSERT_TRUE(doc.layers.setLayerFrozen(frozen, true));
  // No layer with id 9999 was created. A leaf on an unknown layer is left out, not drawn with some
  // default.
  for (const std::int32_t layer : {static_cast<std::int32_t>(frozen), 9999}) {
    primitive.style.layerId = layer;
    EXPECT_EQ(paint().drawCalls(), 0u) << layer;
  }
}

TEST_F(LeafPainterTest, ArcsAreTessellatedToTheirScreenSize) {
  primitive.kind = DwgPrimitiveKind::Arc;
  primitive.radius = 1.0;
  primitive.endAngle = std::numbers::pi / 2;
  // A quarter circle of radius 1 would need far fewer chords at this scale, so the minimum of 8
  // applies.
  EXPECT_EQ(paint().lines.size(), 8u);
  primitive.radius = 10000.0;
  primitive.endAngle = 2 * std::numbers::pi;
  EXPECT_EQ(paint().lines.size(), 512u);
  // A broken end angle must still give a bounded number of chords: NaN ends at the minimum, 1e300
  // at the maximum.
  primitive.endAngle = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(paint().lines.size(), 8u);
  primitive.endAngle = 1e300;
  EXPECT_EQ(paint().lines.size(), 512u);
}

TEST_F(LeafPainterTest, PolylinesBatchOnlyWhenContinuous) {
  primitive.kind = DwgPrimitiveKind::Polyline;
  for (int i = 0; i < 8; ++i)
    primitive.points.push_back({-80.0 + 20.0 * i, (i % 2) * 20.0});
  // Eight points give seven segments, and a continuous line needs one call for each.
  EXPECT_EQ(paint().lines.size(), 7u);
  // While the by-layer flag is set, the layer's linetype counts and the entity's own code does
  // not. The cast is needed because the complement is computed as an int.
  primitive.style.flags &= static_cast<std::uint16_t>(~kStyleLinetypeByLayer);
  primitive.style.linetypeCode = static_cast<std::int16_t>(*linetypeCodeByName("DASHED"));
  // The small scale shortens the pattern so that each segment, about 28 units long, holds several
  // dashes. More than 21 lines means over three per segment on average.
  primitive.style.linetypeScale = 0.02f;
  EXPECT_GT(paint().lines.size(), 7u * 3u) << "a dashed one goes segment by segment";
}

TEST_F(LeafPainterTest, ClosedLeafUnderATranslationClosesAtTheTranslatedPoints) {
  primitive.kind = DwgPrimitiveKind::Polyline;
  primitive.closed = true;
  for (int i = 0; i < 8; ++i)
    primitive.points.push_back({std::cos(i * 0.7) * 10, std::sin(i * 0.7) * 10});
  DwgSemanticLeafView leaf = leafOf(primitive);
  leaf.transform = AffineFunction2D::translation({100, 0});
  // The view moves along with the leaf and now covers x from 0 to 200. The leaf's box of -50 to 50
  // still overlaps it.
  mapping = SceneViewMapping(layout.canvas, {100, 0}, 1.0);
  const RecordingSurface surface = paint(leaf);
  ASSERT_EQ(surface.lines.size(), 8u);
  const platform::CanvasPoint last =
      mapping.toScreen(leaf.transform.apply(primitive.points.back()));
  const platform::CanvasPoint first = mapping.toScreen(leaf.transform.apply(primitive.points[0]));
  // The last of the eight lines is the closing edge, and both its ends must carry the translation
  // exactly once.
  EXPECT_FLOAT_EQ(surface.lines.back().from.x, last.x);
  EXPECT_FLOAT_EQ(surface.lines.back().to.x, first.x);
  EXPECT_FLOAT_EQ(surface.lines.back().to.y, first.y);
}

// Stores the edge mask as a little-endian 32-bit value at byte 100 of a face payload, where the
// painter picks it up. The source kind has to match for the payload to be read as a face.
std::shared_ptr<CadEntitySource> faceSource(std::uint32_t mask) {
  auto source = std::make_shared<CadEntitySource>();
  source->kind = CadSourceKind::kFace3d;
  auto payload = std::make_shared<CadPayload>(kFace3dSourceBytes);
  storeU32Le(payload->data() + 100, mask);
  source->payload = payload;
  return source;
}

TEST_F(LeafPainterTest, TriangleFacesHideTheirClosingEdgeByBitThree) {
  primitive.kind = DwgPrimitiveKind::Fill;
  primitive.material.kind = kMaterialFace;
  primitive.fillLoops = {{{0, 0}, {20, 0}, {0, 20}}};
  // Bit 3 hides the edge from the last corner back to the first, which leaves two of the three
  // lines.
  primitive.source = faceSource(0b1000);
  RecordingSurface surface = paint();
  ASSERT_EQ(surface.lines.size(), 2u);
  EXPECT_FLOAT_EQ(surface.lines[1].to.x, 100.0f);  // p1 to p2 ends at (0, 20)
  // Bit 2 has no effect on a triangle's closing edge, so all three lines are drawn.
  primitive.source = faceSource(0b0100);
  EXPECT_EQ(paint().lines.size(), 3u);
}

TEST_F(LeafPainterTest, WipeoutsFillWithTheBackgroundEvenWhenSelected) {
  primitive.kind = DwgPrimitiveKind::Fill;
  primitive.material.kind = kMaterialVisibleWipeout;
  primitive.fillLoops = {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}};
  DwgSemanticSelectionRef selected;
  selected.sourceId = kSource;
  doc.selectedSemantic.push_back(selected);
  const RecordingSurface surface = paint();
  ASSERT_EQ(surface.fills.size(), 1u);
  // A wipeout has to blend in with the background to cover what lies beneath, so the selection
  // colour must not replace it.
  EXPECT_EQ(surface.fills[0].rgb, doc.viewportBackground);
  // The leaf is still selected and only the material changes, which shows that the magenta rule
  // does work for ordinary fills.
  primitive.material.kind = kMaterialSolidShape;
  EXPECT_EQ(paint().fills[0].rgb, 0xFF00FFu);
  primitive.material.kind = kMaterialHiddenWipeout;
  EXPECT_EQ(paint().drawCalls(), 0u);
}

// An imported solid HATCH fills its loops in its own colour at its opacity, without an outline;
// selected, it fills magenta.
TEST_F(LeafPainterTest, SolidHatchesFillInTheirOwnColourWithoutAnOutline) {
  primitive.kind = DwgPrimitiveKind::Fill;
  primitive.material.kind = kMaterialSolidFill;
  // The material and style colours differ on purpose: a blue fill proves that the material's
  // colour is used and not the style's white.
  primitive.material.color = 0x0000FF;
  primitive.material.opacity = 0.75;
  primitive.style.color = 0xFFFFFF;
  primitive.fillLoops = {{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}},
                         {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}};
  RecordingSurface surface = paint();
  ASSERT_EQ(surface.fills.size(), 1u);
  EXPECT_EQ(surface.fills[0].rgb, 0x0000FFu);
  EXPECT_NEAR(surface.fills[0].alpha, 0.75, 1e-6);
  // Both loops go into one even-odd fill, so the inner square is left open as a hole.
  EXPECT_EQ(surface.fills[0].rule, platform::FillRule::EvenOdd);
  EXPECT_TRUE(surface.lines.empty());

  DwgSemanticSelectionRef selected;
  selected.sourceId = kSource;
  doc.selectedSemantic.push_back(selected);
  surface = paint();
  ASSERT_EQ(surface.fills.size(), 1u);
  EXPECT_EQ(surface.fills[0].rgb, 0xFF00FFu);
}

TEST_F(LeafPainterTest, SmallTextsAreBudgetedUnlessSelected) {
  primitive.kind = DwgPrimitiveKind::Text;
  primitive.text = "A-1";
  // At one unit a pixel, the text is 6 pixels high on screen.
  primitive.textHeight = 6.0;
  paint();
  DwgSemanticSelectionRef selected;
  selected.sourceId = kSource;
  doc.selectedSemantic.push_back(selected);
  paint();
  // The list keeps the requests of both paints: entry 0 comes from before the selection and entry
  // 1 from after it. Selecting the leaf lifts the budget and allows small text.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_FLOAT_EQ(texts[0].height, 6.0f);
  EXPECT_EQ(texts[0].budgeted, 1);
  EXPECT_EQ(texts[0].allowSmall, 0);
  EXPECT_EQ(texts[1].budgeted, 0);
  EXPECT_EQ(texts[1].allowSmall, 1);
  EXPECT_EQ(texts[1].rgb, 0xFF00FFu);
}

TEST_F(LeafPainterTest, OverrideTextsReplaceTheTextAndAnEmptyOneDrawsNothing) {
  primitive.kind = DwgPrimitiveKind::Text;
  primitive.text = "OWN";
  primitive.textHeight = 12.0;
  const std::string override = "ATTR";
  const std::string empty;
  DwgSemanticLeafView leaf = leafOf(primitive);
  leaf.attributeText = &override;
  paint(leaf);
  // An empty override is not the same as none: it suppresses the text and does not fall back to
  // "OWN". With two paints and one recorded text, the second drew nothing.
  leaf.attributeText = &empty;
  paint(leaf);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "ATTR");
}

TEST_F(LeafPainterTest, RaysAreCutToTheViewAndMissingOnesDrawNothing) {
  primitive.kind = DwgPrimitiveKind::Ray;
  primitive.firstPoint = {0, 0};
  // This is a direction, not a second point on the ray. The last check relies on it: read as a
  // point, a ray from (0, 500) towards (1, 0) would cross the view.
  primitive.secondPoint = {1, 0};
  RecordingSurface surface = paint();
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_FLOAT_EQ(surface.lines[0].from.x, 100.0f);
  // The ray has no end of its own, so it stops at the right edge of the 200 pixel canvas.
  EXPECT_FLOAT_EQ(surface.lines[0].to.x, 200.0f);
  primitive.firstPoint = {0, 500};
  EXPECT_EQ(paint().drawCalls(), 0u);
}

TEST_F(LeafPainterTest, RasterLeavesNeedAPreviewAndFourCorners) {
  primitive.kind = DwgPrimitiveKind::Fill;
  primitive.material.kind = kMaterialOleFrame;
  primitive.fillLoops = {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}};
  // The conditions are tried one at a time, and the raster list is checked only after all three
  // incomplete cases.
  paint();  // no source
  auto source = std::make_shared<CadEntitySource>();
  primitive.source = source;
  paint();  // no preview
  auto preview = std::make_shared<CadRasterPreview>();
  preview->width = preview->height = 1;
  preview->pixels.resize(4);
  // The primitive shares this source object, so a preview added here reaches it without assigning
  // the source again.
  source->preview = preview;
  primitive.fillLoops = {{{0, 0}, {20, 0}, {20, 20}}};
  paint();  // three corners
  EXPECT_TRUE(rasters.empty());
  primitive.fillLoops = {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}};
  paint();
  // A single entry of 4 means that only the complete case asked for a raster, with the four
  // corners as its clip loop.
  EXPECT_EQ(rasters, std::vector<std::size_t>{4});
}

TEST_F(LeafPainterTest, PatternHatchesDrawTheirBoundaryAndCachedLines) {
  primitive.kind = DwgPrimitiveKind::Fill;
  primitive.material.kind = kMaterialPatternHatch;
  primitive.fillLoops = {{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}};
  HatchLineFamily family;
  family.angle = 0.0;
  family.offset = {0.0, 5.0};
  primitive.material.patternLines = {family};
  const std::size_t first = paint().lines.size();
  // Four boundary edges plus seven inner lines. It is a lower bound because pattern lines that
  // fall on the top and bottom edges may add to the count.
  EXPECT_GE(first, 4u + 7u);
  EXPECT_EQ(paint().lines.size(), first);
  // The renderer outlives both paints. One generation shows that the second paint reused the
  // cached segments and did not compute them again.
  EXPECT_EQ(renderer.hatchSegments.generations(), 1u);
}

// A red leaf line on a half-pixel row fills row 31 exactly from x 8 to 55.
TEST(LeafPixels, AHalfPixelLineCoversItsRowExactly) {
  test::ProgramFonts fonts = test::shippedFonts();
  testing::SceneWindow window;
  UiRenderer renderer;
  ASSERT_TRUE(renderer.initialize(&window, fonts.programFolder()));
  Document doc;
  DwgSemanticPrimitive line;
  line.style = doc.defaultEntityStyle();
  // Without clearing this flag the layer's colour would apply and not the red set below.
  line.style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
  line.style.color = 0xFF0000;
  makeLine(line, {8, 32.5}, {56, 32.5});
  platform::ImageCanvas canvas(64, 64);
  canvas.clear({0, 0, 0, 1});
  CanvasScreenSurface surface(canvas);
  // Centring the view on (32, 32) makes world x equal screen x. World y 32.5 lands on screen y
  // 31.5, the middle of row 31.
  const SceneViewMapping mapping({0, 0, 64, 64}, {32, 32}, 1.0);
  const BlockEditPeers peers;
  SceneClipStackCache clipStacks;
  SceneStrokeScratch scratch;
  // A line leaf asks for neither text nor raster, so both callbacks can stay empty here.
  SemanticLeafPass pass{doc,     renderer, surface,    mapping, mapping.viewBox({0, 0, 64, 64}),
                        nullptr, peers,    clipStacks, scratch, {},
                        {},      false};
  DwgSemanticLeafView leaf;
  leaf.primitive = &line;
  // The box has no height, and a leaf with such a flat box must still be drawn.
  leaf.bounds = {8, 32.5, 56, 32.5};
  leaf.reference = kSource;
  drawSemanticLeaf(pass, leaf);
  canvas.flush();
  for (int x = 0; x < 64; ++x) {
    const std::uint32_t rgb = canvas.pixel(x, 31) & 0xFFFFFF;
    // The line ends at x = 56, the right edge of pixel 55, so 55 is the last red pixel. The black
    // neighbours show that the ends are not extended past the line.
    if (x >= 8 && x <= 55) {
      EXPECT_EQ(rgb, 0xFF0000u) << x;
    } else {
      EXPECT_EQ(rgb, 0u) << x;
    }
  }
}

}  // namespace
}  // namespace kv::ui
