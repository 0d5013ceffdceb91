// Imported DWG leaves through the scene renderer: arc tessellation by on-screen size, leaf dots,
// promoted roots and rays clipped to the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "render/core/core_scene_renderer.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/render/core/recording_backend.h"

namespace kv::render {
namespace {

using testing::RecordingBackend;

// What one render produced: the recorded primitives and the renderer's own statistics, so a test
// can check one against the other.
struct Rendered {
  RecordingBackend backend;
  SceneRenderStats stats;
};

// Renders the imported leaves of doc, and its native entities only when native is set. Each call
// builds its own renderer, so nothing cached in one render can reach the next.
Rendered renderLeaves(const Document& doc, Aabb2 view, double unitsPerPixel = 1.0,
                      bool native = false) {
  SceneRenderOptions options;
  options.drawSemanticLeaves = 1;
  options.drawNativeEntities = native ? 1 : 0;
  FrameInfo frame;
  frame.viewRect = view;
  frame.unitsPerPixel = unitsPerPixel;
  CoreSceneRenderer renderer;
  Rendered out;
  out.stats = renderer.render(doc, frame, out.backend, options);
  return out;
}

// An arc of radius 1 about the origin, from angle 0 to a quarter turn, so it starts at (1, 0) and
// ends at (0, 1).
DwgStagedEntity quarterArc() {
  DwgStagedEntity arc;
  arc.type = static_cast<std::uint8_t>(DwgStagedType::Arc);
  arc.firstPoint = {0, 0};
  arc.radius = 1.0;
  arc.startAngle = 0.0;
  arc.endAngle = std::numbers::pi / 2;
  return arc;
}

TEST(SemanticLeafEmission, ArcSegmentsFollowTheOnScreenSize) {
  DwgStagingDocument staged = test::stagingDocument();
  staged.entities.push_back(quarterArc());
  Document doc;
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  ASSERT_NE(doc.semanticStore, nullptr);
  // Pixels per unit 10: ceil(pi / 2 * 10 * 0.5) = 8; 1 is raised to 8; a huge scale is capped.
  for (const auto& [unitsPerPixel, segments] :
       {std::pair{0.1, 8u}, std::pair{1.0, 8u}, std::pair{1e-9, 4096u}}) {
    const Rendered rendered = renderLeaves(doc, {-2, -2, 2, 2}, unitsPerPixel);
    EXPECT_EQ(rendered.backend.lines.size(), segments) << unitsPerPixel;
    EXPECT_EQ(rendered.stats.semanticLeavesDrawn, 1u);
    ASSERT_FALSE(rendered.backend.lines.empty());
    // Whatever the segment count, the last segment has to end on the arc's own end point, (0, 1).
    // The tolerance allows for rounding in the trigonometry.
    EXPECT_NEAR(rendered.backend.lines.back().b.y, 1.0, 1e-12);
  }
}

// An imported line at y = 0 and a native one at y = 5 have the same length and linetype, so their
// dots differ only in size. The y of a dot's centre tells which line it came from.
TEST(SemanticLeafEmission, LeafDotsAreExactlyTheStrokeWidth) {
  DwgStagingDocument staged = test::stagingDocument();
  DwgStagedEntity dotted = test::stagedLine({0, 0}, {20, 0});
  dotted.linetypeByLayer = false;
  dotted.linetypeCode = 7;  // DOT
  staged.entities.push_back(dotted);
  Document doc;
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  EntityStyle native = doc.defaultEntityStyle();
  // With the by-layer flag set the line would take its layer's linetype instead of the code given
  // below. The cast is needed because ~ works on an int.
  native.flags &= static_cast<std::uint16_t>(~kStyleLinetypeByLayer);
  native.linetypeCode = 7;
  Vec2 a{0, 5};
  Vec2 b{20, 5};
  doc.store.addLine(a, b, native);
  const Rendered rendered = renderLeaves(doc, {-50, -50, 50, 50}, 1.0, true);
  std::size_t leafDots = 0;
  std::size_t nativeDots = 0;
  for (const auto& dot : rendered.backend.dots) {
    if (dot.centre.y == 0) {
      ++leafDots;
      EXPECT_EQ(dot.size, static_cast<double>(dot.style.strokeWidth));
    } else {
      ++nativeDots;
      EXPECT_DOUBLE_EQ(dot.size, static_cast<double>(dot.style.strokeWidth) * 1.15);
    }
  }
  // The loop's checks pass without running when no dots are drawn, so a minimum count is needed.
  // The equal counts then show that both paths space the dots alike.
  EXPECT_GE(leafDots, 3u);
  EXPECT_EQ(leafDots, nativeDots);
}

// Entity 0 is a line at the top level, entity 1 a line inside block 0, and entity 2 an insert of
// that block at (10, 10). Both lines are in the edit overlay, but that hides only the top-level
// one. The copy placed by the insert still comes out, its start moved from (0, 5) to (10, 15).
TEST(SemanticLeafEmission, PromotedRootsAreSkippedButTheirPlacedCopiesDrawn) {
  DwgStagingDocument staged = test::stagingDocument();
  staged.blocks.push_back(test::stagedBlock("B", "B1"));
  staged.entities.push_back(test::stagedLine({0, 0}, {1, 0}));
  staged.entities.push_back(test::stagedLine({0, 5}, {1, 5}, 0));
  staged.entities.push_back(test::stagedInsert(0, {10, 10}));
  Document doc;
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  doc.dwgEditOverlay[dwgSourceId(0)] = 99;
  doc.dwgEditOverlay[dwgSourceId(1)] = 98;
  const Rendered rendered = renderLeaves(doc, {-50, -50, 50, 50});
  ASSERT_EQ(rendered.backend.lines.size(), 1u);
  EXPECT_EQ(rendered.backend.lines[0].a, (Vec2{10, 15}));
  EXPECT_EQ(rendered.stats.semanticLeavesDrawn, 1u);
}

TEST(SemanticLeafEmission, TextLineSpacingFollowsTheSourceFrame) {
  DwgStagingDocument staged = test::stagingDocument();
  staged.entities.push_back(test::stagedText("PLAIN", {0, 0}));
  DwgStagedEntity spaced = test::stagedText("SPACED", {0, 10});
  spaced.source =
      makeSpatialSource(nullptr, {{"Text.Height", 1, {2.5}}, {"Text.LineSpacing", 1, {1.5}}});
  staged.entities.push_back(spaced);
  Document doc;
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  const Rendered rendered = renderLeaves(doc, {-50, -50, 50, 50});
  ASSERT_EQ(rendered.backend.texts.size(), 2u);
  for (const auto& text : rendered.backend.texts) {
    // PLAIN has no source frame and gets 1.2. The 1.5 in the frame of SPACED does not reach the
    // backend unchanged: the expected value is 2.5. Choosing by the string keeps the check
    // independent of drawing order.
    EXPECT_DOUBLE_EQ(text.text.lineSpacing, text.string == "SPACED" ? 2.5 : 1.2) << text.string;
  }
}

// A solid HATCH of an imported drawing is one region in its own colour, the hole left open.
TEST(SemanticLeafEmission, SolidHatchesFillWithoutAnOutline) {
  DwgStagingDocument staged = test::stagingDocument();
  DwgStagedEntity hatch;
  hatch.type = static_cast<std::uint8_t>(DwgStagedType::Hatch);
  hatch.solid = true;
  hatch.colourByLayer = false;
  hatch.colour = 0x0000FF;
  hatch.secondPoint = {1, 0};
  hatch.thirdPoint = {0, 1};
  // Both rings run counter-clockwise, so a non-zero fill would wind twice round the inner square
  // and paint it. Only the even-odd rule leaves the hole open, which is why nonZero must be false
  // below.
  hatch.paths = {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}}};
  staged.entities.push_back(hatch);
  Document doc;
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  ASSERT_NE(doc.semanticStore, nullptr);
  const Rendered rendered = renderLeaves(doc, {-100, -100, 100, 100});
  EXPECT_TRUE(rendered.backend.lines.empty());
  ASSERT_EQ(rendered.backend.polygons.size(), 1u);
  const testing::RecordedPolygon& fill = rendered.backend.polygons[0];
  EXPECT_EQ(fill.colour, 0x0000FFu);
  EXPECT_FLOAT_EQ(fill.opacity, 1.0f);
  EXPECT_FALSE(fill.nonZero);
  // Outer ring and hole arrive in one point list. A ray to the right from (5, 5) crosses only the
  // side at x = 40, so the point is inside; from (20, 20) it crosses x = 30 and x = 40, so it is
  // outside.
  EXPECT_TRUE(testing::evenOddInside(fill.points, {5, 5}));
  EXPECT_FALSE(testing::evenOddInside(fill.points, {20, 20}));
}

TEST(SemanticLeafEmission, RaysAreClippedToTheFrameRectangle) {
  DwgStagingDocument staged = test::stagingDocument();
  DwgStagedEntity ray;
  ray.type = static_cast<std::uint8_t>(DwgStagedType::Image);
  ray.firstPoint = {0, 0};
  ray.secondPoint = {1, 0};
  auto source = makeCadEntitySource();
  // The entity is staged with the type Image, and it is the kind in its source that makes it a
  // ray.
  source->kind = CadSourceKind::kRay;
  ray.source = source;
  staged.entities.push_back(ray);
  Document doc;
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  const Rendered rendered = renderLeaves(doc, {-5, -5, 30, 5});
  ASSERT_EQ(rendered.backend.lines.size(), 1u);
  // The frame reaches back to x = -5, yet the line begins at the ray's own start: a ray is cut
  // only where it leaves the frame, here at x = 30.
  EXPECT_EQ(rendered.backend.lines[0].a, (Vec2{0, 0}));
  EXPECT_EQ(rendered.backend.lines[0].b, (Vec2{30, 0}));
}

}  // namespace
}  // namespace kv::render
