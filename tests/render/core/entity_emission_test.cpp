// Entity primitives through the scene renderer: linetypes, paths, widths, surfaces, rays, texts
// and dimensions, observed on a recording back end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/codec/little_endian.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "dxf/aci_color.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/entity_emission.h"
#include "render/core/primitive_sink.h"
#include "tests/render/core/recording_backend.h"

namespace kv::render {
namespace {

using testing::evenOddInside;
using testing::everything;
using testing::RecordingBackend;

// Each test puts a few entities into a new document, draws them and examines the recorded lines,
// dots, polygons and texts, telling entities apart by where they lie. Most go through
// renderEmitted, which uses this view of 2,000 units at one unit per pixel. The ray and text test
// calls emitEntityPrimitives directly, because it varies the view box and the text override from
// call to call. Whatever is written straight into a stored record must be announced to the store
// before drawing.
constexpr Aabb2 kView{-1000, -1000, 1000, 1000};

// The by-layer flag has to be cleared, or the layer's linetype would stand in place of the code
// set here. The complement is computed as an int, hence the cast back to the width of the flags.
EntityStyle dashedStyle(const Document& doc) {
  EntityStyle style = doc.defaultEntityStyle();
  style.flags &= static_cast<std::uint16_t>(~kStyleLinetypeByLayer);
  style.linetypeCode = 1;  // DASHED: 12.7 on, 6.35 off
  return style;
}

// The viewport has as many pixels as the view has units, so the scale of 1 agrees with both. The
// recording is returned by value and outlives the renderer.
RecordingBackend renderEmitted(const Document& doc,
                               const SceneRenderOptions& options = everything()) {
  CoreSceneRenderer renderer;
  RecordingBackend backend;
  FrameInfo frame;
  frame.viewRect = kView;
  frame.viewportWidth = 2000;
  frame.viewportHeight = 2000;
  frame.unitsPerPixel = 1.0;
  renderer.render(doc, frame, backend, options);
  return backend;
}

double lengthOf(const testing::RecordedLine& line) {
  return distance(line.a, line.b);
}

// The same dashed line is drawn once directly and once through an instance at twice the size. The
// pattern belongs to the definition's space, so the placed dashes must be twice as long, not
// merely more numerous.
TEST(EntityEmission, DashesScaleWithTheInstancePlacement) {
  Document doc;
  Vec2 a{0, 0};
  Vec2 b{100, 0};
  doc.store.addLine(a, b, dashedStyle(doc));
  Vec2 c{0, 0};
  Vec2 d{100, 0};
  EntityStyle member = dashedStyle(doc);
  // Shown alone as well, the member would lie at y 0 and mix its dashes with those of the first
  // line.
  member.flags |= kStyleNotShownAlone;
  const std::uint64_t component = doc.store.addLine(c, d, member);
  const std::uint32_t definition = doc.blocks.createDefinitionWithMembers("B", {component});
  // The first two numbers are the offset and the other four the linear part, so the placed line
  // lies at y -500.
  const AffineFunction2D scale2{0, -500, 2, 0, 0, 2};
  doc.blocks.addInstance(definition, scale2, 0, 0, "");

  const RecordingBackend backend = renderEmitted(doc);
  std::vector<double> ownDashes;
  std::vector<double> placedDashes;
  for (const auto& line : backend.lines) {
    (line.a.y == 0 ? ownDashes : placedDashes).push_back(lengthOf(line));
  }
  ASSERT_FALSE(ownDashes.empty());
  ASSERT_FALSE(placedDashes.empty());
  // Only the first dash is measured, since the last one may be cut short by the end of the line.
  // The placed one is 2 times 12.7, that is 25.4.
  EXPECT_NEAR(ownDashes.front(), 12.7, 1e-9);
  EXPECT_NEAR(placedDashes.front(), 25.4, 1e-9);
}

// The points zigzag, 10 apart in x and alternately at y 0 and 5, so no two neighbouring segments
// lie on one straight line.
std::uint64_t addPolyline(Document& doc, std::size_t points, bool closed, bool dashed) {
  std::vector<Vec2> path;
  for (std::size_t i = 0; i < points; ++i)
    path.push_back({10.0 * static_cast<double>(i), (i % 2) * 5.0});
  return doc.store.addPath(path, closed, EntityKind::kPolyline,
                           dashed ? dashedStyle(doc) : doc.defaultEntityStyle());
}

TEST(EntityEmission, PathsAreStrokedSegmentBySegmentOrBatched) {
  // An open path of n points gives n - 1 lines and a closed one n. Two closed points still give
  // one line, as the closing segment would only run back over it.
  struct Case {
    const char* name;
    std::size_t points;
    bool closed;
    std::size_t lines;
  };
  // Batched or not, the segments and the closing one are the same.
  const Case cases[] = {
      {"seven points", 7, false, 6},
      {"eight continuous points", 8, false, 7},
      {"eight closed points", 8, true, 8},
      {"two closed points", 2, true, 1},
  };
  for (const Case& c : cases) {
    Document doc;
    addPolyline(doc, c.points, c.closed, false);
    const RecordingBackend backend = renderEmitted(doc);
    ASSERT_EQ(backend.lines.size(), c.lines) << c.name;
    // Checks the start of each segment, so segments that were reordered or left out are caught
    // even when the total is right.
    for (std::size_t i = 0; i + 1 < c.points; ++i) {
      EXPECT_EQ(backend.lines[i].a, (Vec2{10.0 * i, (i % 2) * 5.0})) << c.name;
    }
    if (c.closed && c.points > 2) {
      EXPECT_EQ(backend.lines.back().b, (Vec2{0, 0})) << c.name;
    }
  }
}

// The pattern repeats every 19.05 units while the vertices are 10 apart. It has to run on across a
// vertex: started afresh there, the second segment would be solid from 10 to 20 instead of
// stopping at 12.7.
TEST(EntityEmission, DashedPathsCarryTheRunningDistance) {
  Document doc;
  const std::vector<Vec2> path{{0, 0},  {10, 0}, {20, 0}, {30, 0},
                               {40, 0}, {50, 0}, {60, 0}, {70, 0}};
  doc.store.addPath(path, false, EntityKind::kPolyline, dashedStyle(doc));
  const RecordingBackend backend = renderEmitted(doc);
  // The first dash runs over the first vertex: 0-10, then 10-12.7 on the second segment.
  ASSERT_GE(backend.lines.size(), 3u);
  EXPECT_EQ(backend.lines[0].a, (Vec2{0, 0}));
  EXPECT_EQ(backend.lines[0].b, (Vec2{10, 0}));
  EXPECT_EQ(backend.lines[1].a, (Vec2{10, 0}));
  EXPECT_NEAR(backend.lines[1].b.x, 12.7, 1e-9);
  // The gap of 6.35 after 12.7 ends at 19.05, still on the second segment, and there the next dash
  // begins.
  EXPECT_NEAR(backend.lines[2].a.x, 19.05, 1e-9);
}

// Two equal lines differ only in selection, so any difference in width comes from that. The widths
// hold for the scale of one unit per pixel used here.
TEST(EntityEmission, HairlineWidthDependsOnSelection) {
  Document doc;
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  const std::uint64_t selected = doc.store.addLine(a, b, doc.defaultEntityStyle());
  Vec2 c{0, 10};
  Vec2 d{10, 10};
  doc.store.addLine(c, d, doc.defaultEntityStyle());
  doc.setEntitySelection({selected});
  const RecordingBackend backend = renderEmitted(doc);
  ASSERT_EQ(backend.lines.size(), 2u);
  for (const auto& line : backend.lines) {
    const bool isSelected = line.a.y == 0;
    EXPECT_EQ(line.style.strokeWidth, isSelected ? 2.2f : 1.15f);
    EXPECT_EQ(line.style.selected, isSelected ? 1 : 0);
  }
}

// Builds just enough of a source record for the edge flags to be read: the kind, a payload of full
// length, and the mask in little endian order in bytes 100 to 103.
std::shared_ptr<CadEntitySource> faceSource(std::uint32_t mask) {
  auto source = makeCadEntitySource();
  source->kind = CadSourceKind::kFace3d;
  auto payload = std::make_shared<CadPayload>(kFace3dSourceBytes);
  storeU32Le(payload->data() + 100, mask);
  source->payload = payload;
  return source;
}

// Bits are counted from zero, so mask 8 sets bit three and hides the closing edge. Mask 4 sets bit
// two, which would seem to belong to the third edge, yet the closing edge of a triangle is still
// drawn.
TEST(EntityEmission, TriangleFaceClosingEdgeReadsBitThree) {
  for (const auto& [mask, closingDrawn] : {std::pair{4u, true}, std::pair{8u, false}}) {
    Document doc;
    SurfaceMaterial material;
    material.kind = kMaterialFace;
    const std::uint64_t id =
        doc.store.addSurface({{{0, 0}, {10, 0}, {0, 10}}}, doc.defaultEntityStyle(), material);
    doc.store.setCadSource(id, faceSource(mask));
    const RecordingBackend backend = renderEmitted(doc);
    bool closing = false;
    for (const auto& line : backend.lines)
      closing |= line.a == Vec2{0, 10} && line.b == Vec2{0, 0};
    EXPECT_EQ(closing, closingDrawn) << "mask " << mask;
    // The other two edges stay in both cases, so the total is three lines or two.
    EXPECT_EQ(backend.lines.size(), closingDrawn ? 3u : 2u) << "mask " << mask;
  }
}

TEST(EntityEmission, WipeoutsFillWithTheBackgroundUnlessOverridden) {
  Document doc;
  doc.viewportBackground = 0x123456;
  SurfaceMaterial wipeout;
  wipeout.kind = kMaterialVisibleWipeout;
  doc.store.addSurface({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, doc.defaultEntityStyle(), wipeout);
  SurfaceMaterial hidden;
  hidden.kind = kMaterialHiddenWipeout;
  doc.store.addSurface({{{20, 0}, {30, 0}, {30, 10}}}, doc.defaultEntityStyle(), hidden);

  RecordingBackend plain = renderEmitted(doc);
  // Two wipeouts were added and one polygon is recorded: the hidden one gives neither fill nor
  // outline, and the visible one a fill without an outline.
  ASSERT_EQ(plain.polygons.size(), 1u);
  EXPECT_EQ(plain.polygons[0].colour, 0x123456u);
  EXPECT_TRUE(plain.lines.empty());

  SceneRenderOptions options = everything();
  // The override colour counts only together with this flag.
  options.overrideWipeoutColour = 1;
  options.wipeoutColour = 0xFF232323;
  RecordingBackend overridden = renderEmitted(doc, options);
  ASSERT_EQ(overridden.polygons.size(), 1u);
  // The top byte of the option's value does not reach the recorded colour.
  EXPECT_EQ(overridden.polygons[0].colour, 0x232323u);
}

TEST(EntityEmission, SolidFillWithIslandLeavesTheHoleOpen) {
  Document doc;
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidShape;
  doc.store.addSurface(
      {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}},
      doc.defaultEntityStyle(), solid);
  const RecordingBackend backend = renderEmitted(doc);
  // There is one polygon for two loops, so the hole must be part of its point list and not a
  // second fill laid over the first.
  ASSERT_EQ(backend.polygons.size(), 1u);
  EXPECT_TRUE(evenOddInside(backend.polygons[0].points, {5, 5}));
  EXPECT_FALSE(evenOddInside(backend.polygons[0].points, {20, 20}));
  // This point lies to the right of the island at the height of its middle, so the fill has to
  // resume after the hole.
  EXPECT_TRUE(evenOddInside(backend.polygons[0].points, {35, 20}));
}

// A solid fill takes the material's colour, its opacity and the style's fill rule, as the PDF
// export fills it, with no outline; its loops make one region, so the inner one is a hole.
TEST(EntityEmission, SolidFillsFillInTheirMaterialsColourOpacityAndRule) {
  // With both rule flags set, even-odd wins. An opacity of 3 and one that is not a number both end
  // as fully opaque.
  struct Case {
    const char* name;
    std::uint16_t flags;
    double opacity;
    float expectedOpacity;
    bool nonZero;
  };
  const Case cases[] = {
      {"even-odd, opaque", 0, 1.0, 1.0f, false},
      {"non-zero winding", kStyleFillNonZero, 1.0, 1.0f, true},
      {"even-odd forced", kStyleFillNonZero | kStyleFillEvenOdd, 1.0, 1.0f, false},
      {"translucent", 0, 0.32, 0.32f, false},
      {"opacity above one", 0, 3.0, 1.0f, false},
      {"opacity not a number", 0, std::nan(""), 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    EntityStyle style = doc.defaultEntityStyle();
    // White differs from the material's colour, so the recorded colour shows which of the two was
    // used.
    style.color = 0xFFFFFF;
    // The flags are added to the default ones, so a row with 0 tests the style as the document
    // gives it.
    style.flags = static_cast<std::uint16_t>(style.flags | c.flags);
    SurfaceMaterial solid;
    solid.kind = kMaterialSolidFill;
    solid.color = 0x00CFEA;
    solid.opacity = c.opacity;
    doc.store.addSurface(
        {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}}, style,
        solid);
    const RecordingBackend backend = renderEmitted(doc);
    EXPECT_TRUE(backend.lines.empty());
    ASSERT_EQ(backend.polygons.size(), 1u);
    const testing::RecordedPolygon& fill = backend.polygons[0];
    EXPECT_EQ(fill.colour, 0x00CFEAu);
    EXPECT_FLOAT_EQ(fill.opacity, c.expectedOpacity);
    EXPECT_EQ(fill.nonZero, c.nonZero);
    // This test is even-odd in every row, the non-zero one included. It shows that both loops
    // reached the polygon, while the nonZero field alone shows the rule that was passed on.
    EXPECT_TRUE(evenOddInside(fill.points, {5, 5}));
    EXPECT_FALSE(evenOddInside(fill.points, {20, 20}));
  }
}

TEST(EntityEmission, RayNeedsAViewBoxAndEmptyOverrideDrawsNoText) {
  Document doc;
  Vec2 base{0, 0};
  Vec2 end{1, 0};
  const std::uint64_t ray = doc.store.addLine(base, end, doc.defaultEntityStyle());
  // The index is looked up by id, as the record's place in the array of lines is not the id
  // itself.
  LineRecord& record = doc.store.lines[doc.store.entityIndex.at(ray).index];
  record.isRay = 1;  // b holds the direction
  // The record was changed behind the store's back, so the store is told before the entity is
  // drawn.
  doc.store.noteEntityChanged(ray);
  Vec2 at{0, 0};
  const std::uint64_t text =
      doc.store.addText(at, "ABC", 10, 0, doc.defaultEntityStyle(), "", 0, 0, 1.2);
  RecordingBackend backend;
  const PrimitiveStyle style;
  const AffineFunction2D identity;
  const SceneRenderOptions options = everything();
  const std::string empty;
  // A ray has no end of its own, so without a box to cut it off nothing can be drawn.
  emitEntityPrimitives({doc, ray, identity, backend, style, false, &options, nullptr});
  // The last argument points to an empty string, which replaces the text by nothing. That is not
  // the same as no pointer, with which the text's own string is drawn further down.
  emitEntityPrimitives({doc, text, identity, backend, style, false, &options, nullptr, nullptr, 0,
                        nullptr, nullptr, &empty});
  EXPECT_TRUE(backend.calls.empty());

  const Aabb2 box{-5, -5, 50, 5};
  emitEntityPrimitives({doc, ray, identity, backend, style, false, &options, &box});
  emitEntityPrimitives({doc, text, identity, backend, style, false, &options, nullptr});
  ASSERT_EQ(backend.lines.size(), 1u);
  // The ray starts at (0, 0) in the direction (1, 0) and ends at the right side of the box, at x
  // 50.
  EXPECT_EQ(backend.lines[0].b, (Vec2{50, 0}));
  ASSERT_EQ(backend.texts.size(), 1u);
  EXPECT_EQ(backend.texts[0].string, "ABC");
}

TEST(EntityEmission, DimensionExtensionLinesTakeTheirColourIndex) {
  Document doc;
  EntityStyle style = doc.defaultEntityStyle();
  // With the by-layer flag cleared, the dimension's own colour is the one set on the next line,
  // which index 0 is then expected to pick up.
  style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
  style.color = 0x00AA00;
  DimensionMetadata meta;
  // Index 1 is red and applies to the extension lines; index 0 leaves the dimension line in the
  // colour of the dimension itself.
  meta.extLineColor = 1;
  meta.dimLineColor = 0;
  Vec2 p1{0, 0};
  Vec2 p2{100, 0};
  Vec2 p3{50, 20};
  doc.store.addDimension(p1, p2, p3, style, kDimensionRotated, 0.0, "Standard", "", meta);
  const RecordingBackend backend = renderEmitted(doc);
  std::size_t red = 0;
  std::size_t own = 0;
  for (const auto& line : backend.lines) {
    // The extension line from the first measured point stands at x 0, which makes it recognisable
    // without relying on the drawing order.
    const bool vertical = std::abs(line.a.x - line.b.x) < 1e-9 && line.a.x == 0.0;
    if (line.style.colour == 0xFF0000) ++red;
    if (line.style.colour == 0x00AA00) ++own;
    if (vertical) {
      EXPECT_EQ(line.style.colour, 0xFF0000u);
    }
  }
  EXPECT_EQ(red, 2u);
  // Only a lower bound, because the dimension line and its end marks may take more than one
  // stroke.
  EXPECT_GE(own, 1u);
  EXPECT_EQ(backend.texts.size(), 1u);
}

// Any index of the palette names a part's colour, and by layer the dimension layer's, whatever
// colour the dimension itself has.
TEST(EntityEmission, DimensionPartsTakeAnyPaletteIndexAndTheirLayers) {
  Document doc;
  const std::uint32_t blue = *doc.layers.ensureLayer("Blue");
  doc.layers.setLayerColor(blue, 0x0000FF);
  EntityStyle style = doc.defaultEntityStyle();
  style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
  style.color = 0x00AA00;
  // The layer's colour differs from the dimension's own, so a by-layer part can be told from one
  // that fell back to the dimension.
  style.layerId = static_cast<std::int32_t>(blue);
  DimensionMetadata meta;
  // Three sources of colour are mixed on purpose: a palette index, 256 for by layer, and a low
  // index for the text.
  meta.extLineColor = 152;
  meta.dimLineColor = 256;
  meta.textColor = 4;
  Vec2 p1{0, 0};
  Vec2 p2{100, 0};
  Vec2 p3{50, 20};
  doc.store.addDimension(p1, p2, p3, style, kDimensionRotated, 0.0, "Standard", "", meta);
  const RecordingBackend backend = renderEmitted(doc);
  std::size_t extension = 0;
  std::size_t byLayer = 0;
  for (const auto& line : backend.lines) {
    // No part asks for the dimension's own colour, so it must not appear in any line.
    EXPECT_NE(line.style.colour, 0x00AA00u);
    extension += line.style.colour == aciToRgb(152) ? 1 : 0;
    byLayer += line.style.colour == 0x0000FFu ? 1 : 0;
  }
  EXPECT_EQ(extension, 2u);
  EXPECT_GE(byLayer, 1u);
  ASSERT_EQ(backend.texts.size(), 1u);
  // Index 4 is cyan.
  EXPECT_EQ(backend.texts[0].style.colour, 0x00FFFFu);
}

// In the 2,000 unit high view a point is drawn as the drawing's point display says: a dot of one
// pixel, or the figure's strokes, a relative size taken of the view.
TEST(EntityEmission, PointsAreDrawnAsThePointDisplaySays) {
  // A negative size is a percentage of the view height: -1 of 2,000 units gives 20. A positive
  // size is taken in drawing units, so the cross with size 2 reaches 2 units out.
  const struct {
    const char* name;
    PointDisplay display;
    std::size_t dots;
    std::size_t lines;
    double reach;  // how far the first stroke starts left of the point, when there is one
  } cases[] = {
      {"a dot", {kPointMarkDot, 0.0}, 1, 0, 0.0},
      {"a cross 2 out", {kPointMarkCross, 2.0}, 0, 2, 2.0},
      {"a tick and a circle", {kPointMarkTick | kPointCircle, 2.0}, 0, 33, 0.0},
      {"a plus of a hundredth of the view", {kPointMarkPlus, -1.0}, 0, 2, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.pointDisplay = c.display;
    Vec2 at{3, 4};
    doc.store.addPoint(at, doc.defaultEntityStyle());
    const RecordingBackend backend = renderEmitted(doc);
    ASSERT_EQ(backend.dots.size(), c.dots);
    if (c.dots != 0) {
      EXPECT_EQ(backend.dots[0].centre, (Vec2{3, 4}));
      EXPECT_EQ(backend.dots[0].size, kPointDotRadius);
    }
    ASSERT_EQ(backend.lines.size(), c.lines);
    // A reach of 0 means that the stroke's start is not examined. For the others the point lies at
    // x 3, so the cross starts at 1 and the plus at -17.
    if (c.reach != 0.0) {
      EXPECT_NEAR(backend.lines[0].a.x, 3.0 - c.reach, 1e-12);
    }
  }
}

}  // namespace
}  // namespace kv::render
