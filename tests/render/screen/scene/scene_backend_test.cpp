// The screen back end of the shared renderer: colour rules, rectangles against paths, dots,
// text wrapping and raster previews with their clip and cache.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "render/screen/scene/scene_colours.h"
#include "tests/render/screen/scene/scene_fixture.h"

namespace kv::ui {
namespace {

using testing::SceneFixture;

// Draws single primitives through the scene back end, or rasters through the renderer, onto a 200
// x 120 target and reads pixels back, so each expected colour belongs to a coordinate worked out
// from the mapping. The fixture begins drawing and blackens the target before a test body runs.
// The target keeps what was drawn, so a check that must not see an earlier shape clears first. The
// colour and wrap-width checks call their functions directly and need no renderer.
constexpr std::uint32_t kBlack = 0x000000;

// strokeWidth keeps its default here, so the tests that draw lines set it themselves.
render::PrimitiveStyle styleOf(std::uint32_t colour, bool selected = false, bool locked = false,
                               bool reference = false) {
  render::PrimitiveStyle style;
  style.colour = colour;
  style.selected = selected ? 1 : 0;
  style.locked = locked ? 1 : 0;
  style.reference = reference ? 1 : 0;
  return style;
}

// Each expectation drops the strongest flag left, which fixes the order selected, locked,
// reference. White shows the dimming in numbers: 0.7 x 255 = 178.5 comes out as 179, or 0xB3.
TEST(PrimitiveColour, SelectionWinsOverLockAndReferenceDimsTo70Percent) {
  EXPECT_EQ(primitiveColour(styleOf(0x123456, true, true, true)), 0xFF00FFu);
  EXPECT_EQ(primitiveColour(styleOf(0x123456, false, true, true)), 0xFF8A00u);
  EXPECT_EQ(primitiveColour(styleOf(0xFFFFFF, false, false, true)), 0xB3B3B3u);
  EXPECT_EQ(primitiveColour(styleOf(0xAB123456)), 0x123456u) << "the top byte is not a colour";
}

TEST(CadTextWrapWidth, IsTheBoxInTextHeightsAndNothingWithoutAHeight) {
  EXPECT_FLOAT_EQ(cadTextWrapWidth(100.0, 4.0), 25.0f);
  EXPECT_EQ(cadTextWrapWidth(100.0, 0.0), 0.0f);
  EXPECT_EQ(cadTextWrapWidth(100.0, -2.0), 0.0f);
}

// One pixel per unit with the drawing origin at the target's top-left quarter: (0, 0) maps to
// (100, 60), y up.
class SceneBackendTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    renderer.target()->clear({0, 0, 0, 1});
  }

  render::CallbackRenderBackend backend() { return renderer.makeSceneBackend(mapping); }

  // The base constructor has already set layout.canvas when this initialiser runs; the mapping
  // depends on that order.
  SceneViewMapping mapping{layout.canvas, {0, 0}, 1.0};
};

TEST_F(SceneBackendTest, SelectedLinesAreMagentaWhileSelectedFillsKeepTheirColour) {
  render::CallbackRenderBackend b = backend();
  render::PrimitiveStyle selected = styleOf(0x00FF00, true);
  selected.strokeWidth = 1.0f;
  // y 20.5 maps to screen y 39.5, the middle of pixel row 39, so a stroke one pixel wide covers
  // that row fully and the colour can be compared exactly.
  b.drawLine({-50, 20.5}, {50, 20.5}, selected);
  // On screen this is (50, 70)-(60, 80), with the sampled pixel (55, 75) well inside it.
  const std::vector<Vec2> square{{-50, -10}, {-40, -10}, {-40, -20}, {-50, -20}};
  b.fillPolygon(square, selected);
  render::PrimitiveStyle reference = styleOf(0xFFFFFF, false, false, true);
  reference.strokeWidth = 1.0f;
  b.drawLine({-50, 30.5}, {50, 30.5}, reference);
  EXPECT_EQ(rgb(100, 39), 0xFF00FFu);
  EXPECT_EQ(rgb(55, 75), 0x00FF00u);
  EXPECT_EQ(rgb(100, 29), 0xB3B3B3u);
}

TEST_F(SceneBackendTest, AxisAlignedQuadsFillAsRectanglesAndOtherOrdersAsPaths) {
  // The back end is made before the mapping changes, and the expected pixels hold only if it reads
  // the fixture's mapping while drawing: at scale 1 the rectangle would span y 55 to 60 and miss
  // (102, 50).
  render::CallbackRenderBackend b = backend();
  // (0,0) (10,0) (10,5) (0,5) at 4 pixels per unit is the rectangle (100, 40)-(140, 60); the
  // same corners in the order (0,0) (10,0) (0,5) (10,5) make an hourglass.
  mapping = SceneViewMapping(layout.canvas, {0, 0}, 4.0);
  const std::vector<Vec2> rectangle{{0, 0}, {10, 0}, {10, 5}, {0, 5}};
  b.fillPolygon(rectangle, styleOf(0xFF0000));
  EXPECT_EQ(rgb(102, 50), 0xFF0000u);
  EXPECT_EQ(rgb(120, 50), 0xFF0000u);
  renderer.target()->clear({0, 0, 0, 1});
  // Its diagonals cross at (120, 50), so only the triangles above and below that point are filled:
  // (120, 42) lies in the upper one and (102, 50) in the open left side.
  const std::vector<Vec2> hourglass{{0, 0}, {10, 0}, {0, 5}, {10, 5}};
  b.fillPolygon(hourglass, styleOf(0xFF0000));
  EXPECT_EQ(rgb(102, 50), kBlack) << "the hourglass leaves its sides open";
  EXPECT_EQ(rgb(120, 42), 0xFF0000u);
  const std::vector<Vec2> twoPoints{{0, 0}, {10, 5}};
  renderer.target()->clear({0, 0, 0, 1});
  b.fillPolygon(twoPoints, styleOf(0xFF0000));
  EXPECT_EQ(pixelsOtherThan(kBlack), 0);
}

TEST_F(SceneBackendTest, ADotsSizeIsItsRadius) {
  render::CallbackRenderBackend b = backend();
  // The circle reaches from x 98.5 to 102.5. Pixel 99 is covered whole, pixel 98 only in part,
  // hence the test for not black, and pixel 97 not at all.
  b.drawDot({0.5, -0.5}, 2.0, styleOf(0xFFFFFF));
  // Centre (100.5, 60.5): whole pixels within a radius of 2 are covered.
  EXPECT_EQ(rgb(100, 60), 0xFFFFFFu);
  EXPECT_EQ(rgb(99, 60), 0xFFFFFFu);
  EXPECT_EQ(rgb(101, 60), 0xFFFFFFu);
  EXPECT_NE(rgb(98, 60), kBlack);
  EXPECT_EQ(rgb(97, 60), kBlack);
  EXPECT_EQ(rgb(100, 63), kBlack);
}

TEST_F(SceneBackendTest, TextWithoutAHeightDrawsNothing) {
  render::CallbackRenderBackend b = backend();
  render::TextPrimitive text;
  text.text = "ABC";
  text.height = 0.0;
  text.boxWidth = 100.0;
  text.isMText = 1;
  b.drawText(text, styleOf(0xFFFFFF));
  EXPECT_EQ(pixelsOtherThan(kBlack), 0);
  // The same text with a height does leave ink, so the empty result above comes from the height
  // and not from the font or the string.
  text.height = 20.0;
  b.drawText(text, styleOf(0xFFFFFF));
  EXPECT_GT(pixelsOtherThan(kBlack), 0);
}

// Builds an opaque preview at four bytes a pixel, with red in the third byte and alpha in the
// fourth; the first two stay zero.
std::shared_ptr<const CadRasterPreview> solidPreview(std::uint32_t width, std::uint32_t height,
                                                     std::byte red) {
  auto preview = std::make_shared<CadRasterPreview>();
  preview->width = width;
  preview->height = height;
  // Widening width first makes the whole product std::size_t rather than 32-bit arithmetic.
  preview->pixels.assign(std::size_t{width} * height * 4, std::byte{0});
  for (std::size_t i = 0; i < preview->pixels.size(); i += 4) {
    preview->pixels[i + 2] = red;
    preview->pixels[i + 3] = std::byte{255};
  }
  return preview;
}

TEST_F(SceneBackendTest, RastersNeedAClipPolygonAndLandInsideIt) {
  // The image spans (-40, -20)-(40, 20); the clip keeps its left half.
  const render::RasterCorners corners{Vec2{-40, 20}, Vec2{40, 20}, Vec2{40, -20}, Vec2{-40, -20}};
  const std::vector<Vec2> leftHalf{{-40, -20}, {0, -20}, {0, 20}, {-40, 20}};
  const std::vector<Vec2> twoPoints{{-40, -20}, {0, 20}};
  renderer.drawSceneRaster(solidPreview(8, 4, std::byte{255}), corners, twoPoints, mapping);
  EXPECT_EQ(pixelsOtherThan(kBlack), 0);
  // On screen the image is (60, 40)-(140, 80) and the clip ends at x 100: (80, 60) is inside both,
  // (120, 60) only in the image, (50, 60) in neither.
  renderer.drawSceneRaster(solidPreview(8, 4, std::byte{255}), corners, leftHalf, mapping);
  EXPECT_EQ(rgb(80, 60), 0xFF0000u);
  EXPECT_EQ(rgb(120, 60), kBlack);
  EXPECT_EQ(rgb(50, 60), kBlack);
}

TEST_F(SceneBackendTest, RasterBitmapsAreCachedUpTo32AndLargePreviewsShrinkToFit) {
  const render::RasterCorners corners{Vec2{-40, 20}, Vec2{40, 20}, Vec2{40, -20}, Vec2{-40, -20}};
  const std::vector<Vec2> clip{{-40, -20}, {40, -20}, {40, 20}, {-40, 20}};
  // Holding every preview keeps their addresses distinct, since a freed one could be reused for
  // the next.
  std::vector<std::shared_ptr<const CadRasterPreview>> kept;
  for (int i = 0; i < 32; ++i) {
    kept.push_back(solidPreview(2, 2, std::byte{255}));
    renderer.drawSceneRaster(kept.back(), corners, clip, mapping);
  }
  EXPECT_EQ(renderer.cachedPreviewCount(), 32u);
  // A miss here would empty the full map and leave a count of 1, so 32 shows that the entry was
  // found.
  renderer.drawSceneRaster(kept.front(), corners, clip, mapping);
  EXPECT_EQ(renderer.cachedPreviewCount(), 32u) << "a preview met before is found";
  kept.push_back(solidPreview(2, 2, std::byte{255}));
  renderer.drawSceneRaster(kept.back(), corners, clip, mapping);
  EXPECT_EQ(renderer.cachedPreviewCount(), 1u) << "the 33rd empties the map first";

  renderer.target()->clear({0, 0, 0, 1});
  renderer.drawSceneRaster(solidPreview(4100, 2, std::byte{128}), corners, clip, mapping);
  // The centre and a point near the top-left corner (60, 40) both show the colour, so the reduced
  // bitmap is still stretched over the whole image area.
  EXPECT_EQ(rgb(100, 60), 0x800000u);
  EXPECT_EQ(rgb(62, 42), 0x800000u);
}

}  // namespace
}  // namespace kv::ui
