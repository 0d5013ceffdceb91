// The fast painter of a drawing's own entities: its colour and width rules, and what each kind
// asks the canvas to draw.
#include "render/screen/scene/native_entity_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/cad_source/spatial_source.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "dxf/aci_color.h"
#include "platform/compute/worker_pool.h"
#include "tests/render/screen/scene/recording_surface.h"
#include "tests/render/screen/scene/scene_fixture.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv::ui {
namespace {

using testing::kSceneHeight;
using testing::kSceneWidth;
using testing::RecordingSurface;

// Paints small documents with the native entity painter and compares what it asks for with
// worked-out colours, widths, counts and positions. The fixture's paint() builds the view mapping,
// the plane mask and the block edit peers, runs the painter over a recording surface and returns
// the recorded calls. Text goes to the renderer's own target instead, so the text tests clear that
// target first and read its pixels. Two tests draw the same content in two ways and require equal
// results. The fixture's scale applies to the next paint, and its drawn count is overwritten by
// each one.
constexpr std::uint32_t kPainterBackground = 0x212825;

// The resolved colour is the entity's colour before the state rules; the state then changes or
// replaces it.
struct ColourCase {
  const char* name;
  std::uint32_t resolved;
  NativeColourState state;
  std::uint32_t expected;
};

// The state lists the style flags, then frozen, selected, locked, in scope and in-place edit.
// Selection and lock replace the colour, and the scope dimming comes after them: magenta out of
// scope is 0x4D004D. The 70 % and 30 % rules round, 128 * 0.7 = 89.6 giving 90 = 0x5A, while the
// frozen half rounds down, 255 / 2 giving 127 = 0x7F. Both dimmings together leave 0.3 * 0.3 = 9
// %, which is 23 = 0x17.
TEST(NativeEntityColour, FollowsTheScreenRulesInOrder) {
  const ColourCase cases[] = {
      {"plain", 0x336699, {}, 0x336699},
      {"light on dark", 0x000000, {kStyleNoPlotStyle}, 0xE8ECEA},
      {"bright stays under 0x100", 0xFFFF00, {kStyleNoPlotStyle}, 0xFFFF00},
      {"reference content 70 %", 0xFF8040, {kStyleXrefMember}, 0xB35A2D},
      {"frozen layer halves", 0xFF8041, {0, true}, 0x7F4020},
      {"selected", 0x336699, {0, true, true, true}, 0xFF00FF},
      {"locked", 0x336699, {0, false, false, true}, 0xFF8A00},
      {"out of scope 30 %", 0xFFFFFF, {0, false, false, false, false}, 0x4D4D4D},
      {"in-place edit 30 %", 0xFFFFFF, {0, false, false, false, true, true}, 0x4D4D4D},
      {"both 9 %", 0xFFFFFF, {0, false, false, false, false, true}, 0x171717},
      {"selected out of scope", 0x000000, {0, false, true, false, false}, 0x4D004D},
  };
  for (const ColourCase& c : cases)
    EXPECT_EQ(nativeEntityColour(c.resolved, c.state), c.expected) << c.name;
}

// Indices 0 and 256 name no colour of their own, so the text falls back to the entity's colour and
// its state rules. An index such as 3 replaces that colour, but selection and lock still win over
// it.
TEST(NativeEntityColour, DimensionIndexWinsUnlessSelectedOrLocked) {
  EXPECT_EQ(dimensionTextColour(0xFFFFFF, {}, 3), 0x00FF00u);
  EXPECT_EQ(dimensionTextColour(0xFFFFFF, {}, 0), 0xFFFFFFu);
  EXPECT_EQ(dimensionTextColour(0xFFFFFF, {}, 8), aciToRgb(8));
  EXPECT_EQ(dimensionTextColour(0xFFFFFF, {}, 256), 0xFFFFFFu);
  EXPECT_EQ(dimensionTextColour(0xFFFFFF, {0, false, true}, 3), 0xFF00FFu);
  EXPECT_EQ(dimensionTextColour(0xFFFFFF, {0, false, false, true}, 3), 0xFF8A00u);
  EXPECT_EQ(dimensionTextColour(0xFFFFFF, {kStyleXrefMember}, 0), 0xB3B3B3u);
}

// One frame of the painter over a recording surface: 200 x 120, origin at the centre, scale 1.
class NativePainterTest : public testing::SceneFixture {
 protected:
  // Null planes mean no clipping, and null workers keep the painter on its in-order path. The hot
  // grip is given in drawing units.
  RecordingSurface paint(const Document& doc, const ClippingPlaneStack* planes = nullptr,
                         std::optional<Vec2> hotGrip = std::nullopt,
                         platform::WorkerPool* workers = nullptr) {
    RecordingSurface surface;
    // At scale 1 a point (x, y) lands on pixel position (100 + x, 60 - y), which the expected
    // positions below are worked out from.
    const SceneViewMapping mapping(layout.canvas, {0, 0}, scale);
    const Aabb2 viewBox = mapping.viewBox(layout.canvas);
    const platform::VectorPath mask = planeMaskPath(planes, viewBox, mapping);
    const BlockEditPeers peers = collectBlockEditPeers(doc);
    SceneStrokeScratch scratch;
    // The painter's count is kept in a member because the return value is the surface; copy it
    // before painting again.
    drawn = drawNativeEntities(
        {renderer, surface, doc, mapping, viewBox, planes, mask, peers, scratch, hotGrip, workers});
    return surface;
  }

  std::uint64_t addLine(Vec2 a, Vec2 b, EntityStyle style) {
    return doc.store.addLine(a, b, style);
  }
  // The colour-by-layer flag has to be cleared, or the layer's colour would be used instead of the
  // one a test sets.
  EntityStyle black() const {
    EntityStyle style = doc.defaultEntityStyle();
    style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
    style.color = 0x000000;
    return style;
  }

  Document doc;
  double scale = 1.0;
  std::uint64_t drawn = 0;
};

TEST_F(NativePainterTest, LightOnDarkLineAndSelectedLineWithGrips) {
  // Black with this flag is shown as the light 0xE8ECEA, so the line can be seen on the dark
  // background.
  EntityStyle style = black();
  style.flags |= kStyleNoPlotStyle;
  addLine({-50, 0}, {50, 0}, style);
  RecordingSurface plain = paint(doc);
  ASSERT_EQ(plain.lines.size(), 1u);
  EXPECT_EQ(plain.lines[0].rgb, 0xE8ECEAu);
  EXPECT_FLOAT_EQ(plain.lines[0].width, 1.5f);
  EXPECT_TRUE(plain.rects.empty());

  const std::uint64_t selected = addLine({-50, 20}, {50, 20}, style);
  doc.setEntitySelection({selected});
  // The selection has changed since the last paint, so the renderer is told to drop what it holds
  // of the scene.
  renderer.invalidateScene();
  // The hot grip is 1e-10 off the line's end, so it has to be matched with a tolerance and not by
  // equality.
  RecordingSurface withGrips = paint(doc, nullptr, Vec2{50 + 1e-10, 20});
  ASSERT_EQ(withGrips.lines.size(), 2u);
  EXPECT_EQ(withGrips.lines[1].rgb, 0xFF00FFu);
  EXPECT_FLOAT_EQ(withGrips.lines[1].width, 2.2f);
  ASSERT_EQ(withGrips.rects.size(), 2u);
  ASSERT_EQ(withGrips.strokes.size(), 2u);
  // The far end is hot: 10 px filled magenta, 2 px border; the near end 7.6 px on the
  // background with a 1.5 px border.
  EXPECT_NEAR(withGrips.rects[0].rect.right - withGrips.rects[0].rect.left, 7.6f, 1e-5);
  EXPECT_EQ(withGrips.rects[0].rgb, kPainterBackground);
  EXPECT_FLOAT_EQ(withGrips.strokes[0].width, 1.5f);
  EXPECT_FLOAT_EQ(withGrips.rects[1].rect.right - withGrips.rects[1].rect.left, 10.0f);
  // The grip is centred on the end of the line: 100 for the middle of the canvas, plus 50, less
  // half of its 10 pixels.
  EXPECT_FLOAT_EQ(withGrips.rects[1].rect.left, 100.0f + 50.0f - 5.0f);
  EXPECT_EQ(withGrips.rects[1].rgb, 0xFF00FFu);
  EXPECT_FLOAT_EQ(withGrips.strokes[1].width, 2.0f);
  EXPECT_EQ(withGrips.strokes[1].rgb, 0xFF00FFu);
}

// Frozen content is halved, each channel rounded down: 0xFF, 0x80 and 0x41 become 0x7F, 0x40 and
// 0x20. Only the layer that is off removes its line.
TEST_F(NativePainterTest, FrozenVisibleLayersDrawHalfBrightAndHiddenOnesNot) {
  const std::uint32_t frozen = *doc.layers.ensureLayer("FROZEN");
  const std::uint32_t off = *doc.layers.ensureLayer("OFF");
  ASSERT_TRUE(doc.layers.setLayerFrozen(frozen, true));
  ASSERT_TRUE(doc.layers.setLayerOn(off, false));
  EntityStyle style = black();
  style.color = 0xFF8041;
  style.layerId = static_cast<std::int32_t>(frozen);
  addLine({-50, 0}, {50, 0}, style);
  style.layerId = static_cast<std::int32_t>(off);
  addLine({-50, 10}, {50, 10}, style);
  const RecordingSurface surface = paint(doc);
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_EQ(surface.lines[0].rgb, 0x7F4020u);
}

TEST_F(NativePainterTest, InPlaceEditDimsEveryEntity) {
  EntityStyle style = black();
  style.color = 0xFFFFFF;
  addLine({-50, 0}, {50, 0}, style);
  // No entity needs to have this id: a scope root that is set is enough to dim the line to 30 %,
  // 255 becoming 77 = 0x4D.
  doc.editScopeRoot = 12345;
  const RecordingSurface surface = paint(doc);
  ASSERT_EQ(surface.lines.size(), 1u);
  EXPECT_EQ(surface.lines[0].rgb, 0x4D4D4Du);
}

struct PathCase {
  std::size_t points;
  bool closed;
  std::size_t lines;
};

// A closed path of two points gives one line, since closing it would draw the same segment back.
// From three points the closing segment is added: 3 points give 3 lines closed and 2 open, 8
// points give 8 and 7.
TEST_F(NativePainterTest, PathsDrawEachSegmentAndCloseFromThreePoints) {
  for (const PathCase& c : {PathCase{2, true, 1}, PathCase{3, true, 3}, PathCase{3, false, 2},
                            PathCase{7, false, 6}, PathCase{8, false, 7}, PathCase{8, true, 8}}) {
    // A new document for each case keeps the earlier paths out of the count.
    Document fresh;
    std::vector<Vec2> points;
    // The zigzag stays between x = -40 and 30 and y = 0 and 10, so every segment is in view and
    // none can be left out for lying outside.
    for (std::size_t i = 0; i < c.points; ++i)
      points.push_back({-40.0 + 10.0 * static_cast<double>(i), (i % 2) * 10.0});
    fresh.store.addPath(points, c.closed, EntityKind::kPolyline, fresh.defaultEntityStyle());
    const RecordingSurface surface = paint(fresh);
    EXPECT_EQ(surface.lines.size(), c.lines) << c.points << (c.closed ? " closed" : " open");
  }
}

// The batched drawing of a long path puts the same pixels as drawing it segment by segment.
TEST_F(NativePainterTest, BatchedPathsMatchSegmentBySegmentPixels) {
  std::vector<Vec2> points;
  for (int i = 0; i < 40; ++i)
    points.push_back({-90.0 + 4.5 * i, 40.0 * std::sin(i * 0.4) + 0.3});
  doc.store.addPath(points, true, EntityKind::kPolyline, doc.defaultEntityStyle());
  // Each way gets a canvas of its own with the same background, so the two pixel lists differ only
  // by how the path was drawn.
  const auto draw = [&](bool batched) {
    platform::ImageCanvas canvas(200, 120);
    canvas.clear(colorWithAlpha(kPainterBackground, 1.0f));
    CanvasScreenSurface surface(canvas);
    const SceneViewMapping mapping(layout.canvas, {0, 0}, 1.0);
    SceneStrokeScratch scratch;
    if (batched) {
      // Empty peers and an empty mask are enough here, as there are no clipping planes and no
      // block is being edited.
      const BlockEditPeers peers;
      const platform::VectorPath mask;
      drawNativeEntities({renderer, surface, doc, mapping, mapping.viewBox(layout.canvas), nullptr,
                          mask, peers, scratch, std::nullopt});
    } else {
      const std::shared_ptr<const platform::SolidBrush> brush =
          renderer.solidBrush(colorWithAlpha(0xFFFFFF, 1.0f));
      // The white brush and the width of 1.15 repeat what the painter chooses for this unselected
      // path with the default style. If the painter's colour or width rule changes, these values
      // have to change with it.
      SceneStroke stroke{surface,
                         mapping,
                         *brush,
                         1.15f,
                         nullptr,
                         1.0,
                         nullptr,
                         nullptr,
                         nullptr,
                         scratch,
                         StrokeVariant::TopLevel};
      for (std::size_t i = 1; i < points.size(); ++i)
        stroke.drawSegment(points[i - 1], points[i]);
      // The loop draws only the 39 inner segments; the path is closed, so the one from the last
      // point back to the first is added.
      stroke.drawSegment(points.back(), points.front());
    }
    canvas.flush();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x)
        pixels.push_back(canvas.pixel(x, y));
    return pixels;
  };
  EXPECT_EQ(draw(true), draw(false));
}

// A point at (10, 5) lands on pixel (110, 55) of the 120 pixel high view: drawn as the drawing's
// point display says, its plus reaching the size out, a relative size taken of the view.
TEST_F(NativePainterTest, APointIsDrawnAsThePointDisplaySays) {
  // The size is the reach from the centre. A positive one is in drawing units: 110 - 4 = 106. A
  // negative one is a percentage of the view's height: 10 % of 120 is 12, giving 98. Zero means a
  // twentieth, 6, giving 104.
  const struct {
    const char* name;
    PointDisplay display;
    std::size_t lines;
    std::size_t pixels;
    float plusFrom;  // where the plus's first bar starts, when there is one
  } cases[] = {
      {"a dot of one pixel", {kPointMarkDot, 4.0}, 0, 1, 0.0f},
      {"a plus 4 units out", {kPointMarkPlus, 4.0}, 2, 0, 106.0f},
      {"nothing", {kPointMarkNone, 4.0}, 0, 0, 0.0f},
      {"a circle alone", {kPointMarkNone | kPointCircle, 4.0}, 32, 0, 0.0f},
      {"a square about a dot", {kPointMarkDot | kPointSquare, 4.0}, 4, 1, 0.0f},
      {"a plus of a tenth of the view", {kPointMarkPlus, -10.0}, 2, 0, 98.0f},
      {"a plus of the default twentieth", {kPointMarkPlus, 0.0}, 2, 0, 104.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    doc = Document();
    // The display is set after the document is replaced, since the new document brings its own.
    doc.pointDisplay = c.display;
    Vec2 p{10, 5};
    doc.store.addPoint(p, doc.defaultEntityStyle());
    const RecordingSurface surface = paint(doc);
    EXPECT_EQ(surface.lines.size(), c.lines);
    ASSERT_EQ(surface.rects.size(), c.pixels);
    if (c.pixels != 0) {
      EXPECT_EQ(surface.rects[0].rect, (platform::CanvasRect{110, 55, 111, 56}));
    }
    // Zero marks the cases without a plus, which have no bars to measure.
    if (c.plusFrom == 0.0f) continue;
    ASSERT_EQ(surface.lines.size(), 2u);
    EXPECT_FLOAT_EQ(surface.lines[0].from.x, c.plusFrom);
    // The bar is symmetric about x = 110, so its ends add up to 220: 106 and 114 for a size of 4.
    EXPECT_FLOAT_EQ(surface.lines[0].to.x, 220.0f - c.plusFrom);
    EXPECT_FLOAT_EQ(surface.lines[0].from.y, 55.0f);
    EXPECT_FLOAT_EQ(surface.lines[1].from.x, 110.0f);
    // The second bar runs up the screen, so the difference is negative: 2 * (106 - 110) = -8.
    EXPECT_FLOAT_EQ(surface.lines[1].to.y - surface.lines[1].from.y, 2.0f * (c.plusFrom - 110.0f));
  }
}

// Both loops turn the same way. The even-odd rule therefore leaves the inner square open, while
// the winding rule would fill it, so the rule makes a visible difference.
std::vector<std::vector<Vec2>> donut() {
  return {{{-40, -40}, {40, -40}, {40, 40}, {-40, 40}},
          {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}};
}

// A solid shape is one even-odd fill without separate edge lines, so the hole of the donut stays
// open.
TEST_F(NativePainterTest, SurfacesByMaterialKind) {
  SurfaceMaterial hidden;
  hidden.kind = kMaterialHiddenWipeout;
  doc.store.addSurface(donut(), doc.defaultEntityStyle(), hidden);
  EXPECT_EQ(paint(doc).drawCalls(), 0u) << "kind 6 draws nothing";

  Document solidDoc;
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidShape;
  solidDoc.store.addSurface(donut(), solidDoc.defaultEntityStyle(), solid);
  RecordingSurface filled = paint(solidDoc);
  ASSERT_EQ(filled.fills.size(), 1u);
  EXPECT_EQ(filled.fills[0].rule, platform::FillRule::EvenOdd);
  EXPECT_TRUE(filled.lines.empty());

  // A missing image falls through to the outline rules: two loops of four edges.
  Document imageDoc;
  SurfaceMaterial image;
  image.kind = kMaterialImage;
  image.imagePath = "/nonexistent/kalvenor-missing.png";
  imageDoc.store.addSurface(donut(), imageDoc.defaultEntityStyle(), image);
  const RecordingSurface fallback = paint(imageDoc);
  EXPECT_TRUE(fallback.images.empty());
  // Two loops of four edges make 8 lines and the spokes add 4, so 12 in all.
  EXPECT_EQ(fallback.lines.size(), 8u + 2u * 2u);  // edges and the tint spokes
}

TEST_F(NativePainterTest, FilledSurfacesFollowTheirFillFlags) {
  // The non-zero flag alone gives the winding rule; with both flags set, even-odd wins.
  for (const auto& [flags, rule] :
       {std::pair{kStyleFillNonZero, platform::FillRule::Winding},
        std::pair{static_cast<std::uint16_t>(kStyleFillNonZero | kStyleFillEvenOdd),
                  platform::FillRule::EvenOdd}}) {
    Document fresh;
    EntityStyle style = fresh.defaultEntityStyle();
    style.flags |= flags;
    SurfaceMaterial material;
    material.color = 0x102030;
    fresh.store.addSurface(donut(), style, material);
    const RecordingSurface surface = paint(fresh);
    ASSERT_EQ(surface.fills.size(), 1u);
    EXPECT_EQ(surface.fills[0].rule, rule);
    // The fill takes the material's colour, not the style's, at an opacity of 0.32, and unlike a
    // solid fill it also strokes one outline.
    EXPECT_EQ(surface.fills[0].rgb, 0x102030u);
    EXPECT_NEAR(surface.fills[0].alpha, 0.32, 1e-6);
    EXPECT_EQ(surface.strokes.size(), 1u);
  }
}

// A solid fill is filled as the PDF export fills it, in the material's colour at its opacity,
// without an outline, and shows the entity's state like its strokes: magenta when selected,
// half bright on a frozen layer.
TEST_F(NativePainterTest, SolidFillsFillInTheirMaterialsColourWithoutAnOutline) {
  struct Case {
    const char* name;
    double opacity;
    bool selected;
    bool frozen;
    std::uint32_t rgb;
    float alpha;
  };
  // The opacity becomes the fill's alpha unchanged. On the frozen layer each channel is halved and
  // rounded down: 0xCF = 207 gives 103 = 0x67, and 0xEA = 234 gives 117 = 0x75.
  const Case cases[] = {
      {"plain", 1.0, false, false, 0x00CFEA, 1.0f},
      {"translucent", 0.48, false, false, 0x00CFEA, 0.48f},
      {"selected", 1.0, true, false, 0xFF00FF, 1.0f},
      {"frozen layer", 1.0, false, true, 0x006775, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document fresh;
    EntityStyle style = fresh.defaultEntityStyle();
    // White is none of the expected colours, so a fill that took the style's colour would be
    // noticed.
    style.color = 0xFFFFFF;
    if (c.frozen) {
      const std::uint32_t layer = *fresh.layers.ensureLayer("FROZEN");
      ASSERT_TRUE(fresh.layers.setLayerFrozen(layer, true));
      style.layerId = static_cast<std::int32_t>(layer);
    }
    SurfaceMaterial material;
    material.kind = kMaterialSolidFill;
    material.color = 0x00CFEA;
    material.opacity = c.opacity;
    const std::uint64_t id = fresh.store.addSurface(donut(), style, material);
    // The id exists only once the surface is stored, so the selection comes after it and before
    // the paint.
    if (c.selected) fresh.setEntitySelection({id});
    renderer.invalidateScene();
    const RecordingSurface surface = paint(fresh);
    ASSERT_EQ(surface.fills.size(), 1u);
    EXPECT_EQ(surface.fills[0].rgb, c.rgb);
    EXPECT_NEAR(surface.fills[0].alpha, c.alpha, 1e-6);
    EXPECT_EQ(surface.fills[0].rule, platform::FillRule::EvenOdd);
    EXPECT_TRUE(surface.lines.empty());
    EXPECT_TRUE(surface.strokes.empty());
  }
}

// Thinning depends on the surface's size on the screen and on whether it is selected. The 4
// outline edges are drawn in each case and are counted apart from the hatch.
TEST_F(NativePainterTest, StoredHatchSegmentsAreThinnedByTheirScreenSize) {
  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  for (int i = 0; i < 4000; ++i) {
    const double y = -40.0 + 80.0 * i / 4000.0;
    material.segments.push_back({{-40, y}, {40, y}});
  }
  const std::uint64_t id = doc.store.addSurface({{{-40, -40}, {40, -40}, {40, 40}, {-40, 40}}},
                                                doc.defaultEntityStyle(), material);
  // 80 px across: 160 segments of a budget of 2 per pixel, every 25th.
  EXPECT_EQ(paint(doc).lines.size(), 4u + 160u);
  // A selected hatch is not thinned: all 4000 segments are drawn.
  doc.setEntitySelection({id});
  renderer.invalidateScene();
  EXPECT_EQ(paint(doc).lines.size(), 4u + 4000u);
  doc.clearSelection();
  renderer.invalidateScene();
  // The 80 units now cover 80 * 0.05 = 4 pixels.
  scale = 0.05;  // 4 px: too small for any
  EXPECT_EQ(paint(doc).lines.size(), 4u);
}

TEST_F(NativePainterTest, DimensionTextTakesItsColourIndex) {
  Vec2 a{-60, 0}, b{60, 0}, c{0, 30};
  DimensionMetadata meta;
  meta.textColor = 3;
  meta.textHeight = 20.0;
  doc.store.addDimension(a, b, c, doc.defaultEntityStyle(), kDimensionRotated, 0.0, "Standard", "",
                         meta);
  // The text is drawn on the renderer's target and not on the recording surface, so the target is
  // cleared here and the surface that paint() returns is not used.
  platform::ImageCanvas& target = *renderer.target();
  target.clear(colorWithAlpha(kPainterBackground, 1.0f));
  paint(doc);
  target.flush();
  // Only pixels fully covered by the text have the exact green of index 3; blended edge pixels do
  // not count. The height of 20 makes the strokes thick enough to have such pixels.
  int green = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x)
      if ((target.pixel(x, y) & 0xFFFFFF) == 0x00FF00) ++green;
  EXPECT_GT(green, 10);
}

// The painter draws a stored text's width factor and oblique angle as the shared renderer, the
// review snapshot and print do: at 0.5 the same capitals cover about half the width, and a
// leaning text's upper rows stand further forward than its lower ones.
TEST_F(NativePainterTest, TextsKeepTheirWidthFactorAndObliqueAngle) {
  // The starting values are reversed, so the first ink pixel sets both ends. Without any ink right
  // stays below left, which the checks further down would catch.
  struct Ink {
    int left = kSceneWidth;
    int right = -1;
    double topCentre = 0.0;
    double bottomCentre = 0.0;
  };
  const auto ink = [&](double widthFactor, double oblique) {
    Document drawing;
    // This places the foot of the text at pixel (10, 80): 100 - 90 and 60 + 20.
    Vec2 at{-90, -20};
    EntityStyle style = drawing.defaultEntityStyle();
    style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
    style.color = 0xFFFFFF;
    const std::uint64_t id = drawing.store.addText(at, "HHHH", 40.0, 0.0, style, "", 0, 0.0, 1.2);
    // The width factor and the oblique angle are not arguments of addText; they reach the painter
    // through the source record attached to the stored text.
    drawing.store.setCadSource(
        id, makeSpatialSource(
                nullptr, {{"Text.WidthFactor", 1, {widthFactor}}, {"Text.Oblique", 1, {oblique}}}));
    platform::ImageCanvas& target = *renderer.target();
    target.clear(colorWithAlpha(kPainterBackground, 1.0f));
    paint(drawing);
    target.flush();
    // The capitals stand on y = 80 and reach up to y = 40: one band of rows below their tops,
    // one above their feet.
    Ink result;
    std::array<double, 2> sums{};
    std::array<int, 2> counts{};
    for (int y = 0; y < kSceneHeight; ++y) {
      for (int x = 0; x < kSceneWidth; ++x) {
        // Any change from the background counts as ink, blended edges included, so the extent
        // covers the whole glyphs.
        if ((target.pixel(x, y) & 0xFFFFFF) == kPainterBackground) continue;
        result.left = std::min(result.left, x);
        result.right = std::max(result.right, x);
        // Rows 42 to 49 and rows 70 to 77 are sampled. The bands are equally high and 28 rows
        // apart, which is the distance the lean is measured over.
        const int band = y >= 42 && y < 50 ? 0 : y >= 70 && y < 78 ? 1 : -1;
        if (band < 0) continue;
        sums[band] += x;
        ++counts[band];
      }
    }
    result.topCentre = counts[0] > 0 ? sums[0] / counts[0] : -1.0;
    result.bottomCentre = counts[1] > 0 ? sums[1] / counts[1] : -1.0;
    return result;
  };
  const Ink plain = ink(1.0, 0.0);
  const Ink narrow = ink(0.5, 0.0);
  // The plain text has to be wide enough for the ratio below to mean something, and it must not be
  // empty.
  ASSERT_GT(plain.right, plain.left + 40);
  ASSERT_GE(narrow.right, narrow.left);
  const double ratio = double(narrow.right - narrow.left) / double(plain.right - plain.left);
  EXPECT_NEAR(ratio, 0.5, 0.06);
  EXPECT_NEAR(plain.left, narrow.left, 3);
  // The letter H is the same at the top and the bottom, so upright text has equal centres in both
  // bands.
  EXPECT_NEAR(plain.topCentre, plain.bottomCentre, 1.0);

  // tan(0.5) of the 28 pixels between the row bands.
  const Ink leaning = ink(1.0, 0.5);
  // The expected lean is 28 * 0.546, about 15.3 pixels to the right at the top.
  EXPECT_NEAR(leaning.topCentre - leaning.bottomCentre, 28 * std::tan(0.5), 3.0);
}

// A frame of more candidates than the threshold has its plain lines worked out on workers; what
// it draws, and the pixels, are those of the in-order painter, with and without clipping
// planes (under which every entity goes the in-order way).
TEST_F(NativePainterTest, LinesPlannedOnWorkersDrawWhatTheInOrderPainterDraws) {
  const std::uint32_t frozen = *doc.layers.ensureLayer("FROZEN");
  const std::uint32_t off = *doc.layers.ensureLayer("OFF");
  ASSERT_TRUE(doc.layers.setLayerFrozen(frozen, true));
  ASSERT_TRUE(doc.layers.setLayerOn(off, false));
  // The fixed seed gives the same drawing on each run of a build, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> x(-100, 100);
  std::uniform_real_distribution<double> y(-60, 60);
  std::uniform_real_distribution<double> step(-6, 6);
  std::vector<std::uint64_t> selected;
  const std::uint16_t dashed = *linetypeCodeByName("DASHED");
  // The count has to be above the threshold, or the pool would go unused and both paints would
  // take the same path.
  for (std::size_t i = 0; i < kMinPlannedCandidates + 3000; ++i) {
    Vec2 a{x(random), y(random)};
    Vec2 b{a.x + step(random), a.y + step(random)};
    EntityStyle style = black();
    style.color = i % 3 == 0 ? 0xFF4000 : (i % 3 == 1 ? 0x20A0FF : 0xFFFFFF);
    if (i % 97 == 0) style.layerId = static_cast<std::int32_t>(frozen);
    // This comes after the frozen layer, so an entity whose index is a multiple of both numbers
    // ends up on the layer that is off.
    if (i % 89 == 0) style.layerId = static_cast<std::int32_t>(off);
    // Dashed lines, points, closed paths and selected lines are scattered among the plain ones, so
    // the planned results have to be merged with entities of other kinds at the right places.
    if (i % 83 == 0) {
      style.flags &= static_cast<std::uint16_t>(~kStyleLinetypeByLayer);
      style.linetypeCode = static_cast<std::int16_t>(dashed);
    }
    if (i % 500 == 7) {
      doc.store.addPoint(a, style);
      continue;
    }
    if (i % 700 == 9) {
      const std::vector<Vec2> points{a, b, {b.x + 3, a.y}};
      doc.store.addPath(points, true, EntityKind::kPolyline, style);
      continue;
    }
    const std::uint64_t id = addLine(a, b, style);
    if (i % 1000 == 11) selected.push_back(id);
  }
  doc.setEntitySelection(selected);
  const ClippingPlaneStackEntry plane{{0, 0}, {-1, 0.2}, AffineFunction2D{}};
  const ClippingPlaneStack planes = buildClippingPlaneStack({&plane, 1});
  platform::WorkerPool workers(3);
  // The cast gives both list elements the same pointer type; a bare nullptr would keep the list's
  // type from being deduced.
  for (const ClippingPlaneStack* inForce :
       {static_cast<const ClippingPlaneStack*>(nullptr), &planes}) {
    SCOPED_TRACE(inForce ? "clipping plane" : "no planes");
    const RecordingSurface inOrder = paint(doc, inForce);
    // The next paint overwrites the member, so the in-order count is saved first.
    const std::uint64_t drawnInOrder = drawn;
    const RecordingSurface planned = paint(doc, inForce, std::nullopt, &workers);
    EXPECT_EQ(drawn, drawnInOrder);
    ASSERT_EQ(planned.lines.size(), inOrder.lines.size());
    // Guards against two nearly empty recordings that would agree without proving anything.
    EXPECT_GT(inOrder.lines.size(), kMinPlannedCandidates / 2);
    // Differences are counted and checked once, so a failure does not print a message for each of
    // thousands of lines.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < inOrder.lines.size(); ++i) {
      const RecordingSurface::Line& a = inOrder.lines[i];
      const RecordingSurface::Line& b = planned.lines[i];
      // The comparison is exact, with no tolerance: a planned line must have the same end points,
      // colour and width, at the same position in the list.
      differing += a.from.x != b.from.x || a.from.y != b.from.y || a.to.x != b.to.x ||
                           a.to.y != b.to.y || a.rgb != b.rgb || a.width != b.width
                       ? 1
                       : 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(planned.rects.size(), inOrder.rects.size());
    EXPECT_EQ(planned.strokes.size(), inOrder.strokes.size());
    EXPECT_EQ(planned.dots.size(), inOrder.dots.size());

    // The recording keeps lines, rectangles and strokes in separate lists, so it does not show the
    // order between kinds. Painting on a real canvas does, because later drawing covers earlier
    // drawing.
    const auto pixels = [&](platform::WorkerPool* pool) {
      platform::ImageCanvas canvas(testing::kSceneWidth, testing::kSceneHeight);
      canvas.clear(colorWithAlpha(kPainterBackground, 1.0f));
      CanvasScreenSurface surface(canvas);
      const SceneViewMapping mapping(layout.canvas, {0, 0}, scale);
      const Aabb2 viewBox = mapping.viewBox(layout.canvas);
      const platform::VectorPath mask = planeMaskPath(inForce, viewBox, mapping);
      const BlockEditPeers peers = collectBlockEditPeers(doc);
      SceneStrokeScratch scratch;
      drawNativeEntities({renderer, surface, doc, mapping, viewBox, inForce, mask, peers, scratch,
                          std::nullopt, pool});
      std::vector<std::uint32_t> out;
      for (int py = 0; py < testing::kSceneHeight; ++py)
        for (int px = 0; px < testing::kSceneWidth; ++px)
          out.push_back(canvas.pixel(px, py));
      return out;
    };
    EXPECT_EQ(pixels(&workers), pixels(nullptr));
  }
}

}  // namespace
}  // namespace kv::ui
