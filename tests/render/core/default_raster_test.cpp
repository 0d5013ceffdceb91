// The default raster path: runs of one colour become clipped polygons; broken input draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "render/core/render_backend.h"
#include "tests/render/core/recording_backend.h"

namespace kv::render {
namespace {

using testing::RecordingBackend;

// Small images, four bytes a pixel in the order blue, green, red, alpha, are drawn on the unit
// square, and the polygons that come out are checked for number, vertices, colour and area. The
// preview helper packs a list of pixels into an image, and the shared corners and clip make every
// area a fraction of one. The last test turns to CallbackRenderBackend, where an image goes to the
// raster callback if there is one and otherwise arrives as polygons.
struct Pixel {
  std::uint8_t b, g, r, a;
};

// The pixels are appended in the order given, and their number is not checked against width times
// height, so the caller has to pass exactly that many.
std::shared_ptr<const CadRasterPreview> preview(std::uint32_t width, std::uint32_t height,
                                                const std::vector<Pixel>& pixels) {
  auto image = std::make_shared<CadRasterPreview>();
  image->width = width;
  image->height = height;
  for (const Pixel& p : pixels) {
    for (const std::uint8_t byte : {p.b, p.g, p.r, p.a})
      image->pixels.push_back(std::byte{byte});
  }
  return image;
}

const RasterCorners kUnitCorners{Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}};
// The same square as the corners, so this clip removes nothing, and the image's edges lie exactly
// on its boundary.
const std::vector<Vec2> kUnitClip{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Sums the cross products of neighbouring vertices, the last one paired with the first, and halves
// the result. For the unit square the terms are 0, 1, 1 and 0, which gives 1. The absolute value
// drops the orientation, and an empty polygon gives 0.
double area(const std::vector<Vec2>& polygon) {
  double sum = 0.0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Vec2 p = polygon[i];
    const Vec2 q = polygon[(i + 1) % polygon.size()];
    sum += p.x * q.y - q.x * p.y;
  }
  return std::fabs(sum) * 0.5;
}

TEST(DefaultRaster, RunsClipsAndRefusals) {
  // Every alpha is above zero and the colour is the same throughout, so differences in alpha alone
  // must not split the run.
  const std::vector<Pixel> eightAlphas{{1, 2, 3, 1},   {1, 2, 3, 40},  {1, 2, 3, 80},
                                       {1, 2, 3, 120}, {1, 2, 3, 160}, {1, 2, 3, 200},
                                       {1, 2, 3, 230}, {1, 2, 3, 255}};
  // Copies a valid image and removes its last byte, leaving three where one pixel needs four.
  auto shortPixels = std::make_shared<CadRasterPreview>(*preview(1, 1, {{9, 9, 9, 255}}));
  shortPixels->pixels.pop_back();
  // The two lists run in parallel with one entry for each expected polygon; empty lists mean that
  // nothing is drawn.
  struct Case {
    const char* name;
    std::shared_ptr<const CadRasterPreview> image;
    std::vector<Vec2> clip;
    std::vector<std::size_t> vertexCounts;
    std::vector<std::uint32_t> colours;
  };
  // Blue comes first in memory, so the bytes 0x30, 0x20, 0x10 read as colour 0x102030. In the last
  // case the long side of the clip triangle is the line x + y = 1.5: it cuts off the corner (1, 1)
  // and meets the square at (1, 0.5) and (0.5, 1), which makes five vertices.
  const Case cases[] = {
      {"one pixel clipped to its corners",
       preview(1, 1, {{0x30, 0x20, 0x10, 255}}),
       kUnitClip,
       {4},
       {0x102030}},
      {"one RGB under eight alphas is one run",
       preview(8, 1, eightAlphas),
       kUnitClip,
       {4},
       {0x030201}},
      {"two-point clip draws nothing", preview(1, 1, {{1, 1, 1, 255}}), {{0, 0}, {1, 1}}, {}, {}},
      {"pixels one byte short draw nothing", shortPixels, kUnitClip, {}, {}},
      {"quad outside the clip",
       preview(1, 1, {{1, 1, 1, 255}}),
       {{5, 5}, {6, 5}, {6, 6}, {5, 6}},
       {},
       {}},
      {"quad with one corner cut off",
       preview(1, 1, {{1, 1, 1, 255}}),
       {{-1, -1}, {2.5, -1}, {-1, 2.5}},
       {5},
       {0x010101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBackend backend;
    backend.drawRasterImage(c.image, kUnitCorners, c.clip, PrimitiveStyle{});
    // Stops the case on a wrong count, because the loop below indexes the recorded polygons.
    ASSERT_EQ(backend.polygons.size(), c.vertexCounts.size());
    for (std::size_t i = 0; i < c.vertexCounts.size(); ++i) {
      EXPECT_EQ(backend.polygons[i].points.size(), c.vertexCounts[i]);
      EXPECT_EQ(backend.polygons[i].colour, c.colours[i]);
    }
  }
}

// The three pixels have one colour, but the middle one has alpha 0, so it must end the first run
// and start a second. Each pixel is a third of the width.
TEST(DefaultRaster, TransparentPixelLeavesAHole) {
  RecordingBackend backend;
  backend.drawRasterImage(preview(3, 1, {{7, 7, 7, 255}, {7, 7, 7, 0}, {7, 7, 7, 255}}),
                          kUnitCorners, kUnitClip, PrimitiveStyle{});
  ASSERT_EQ(backend.polygons.size(), 2u);
  for (const auto& polygon : backend.polygons) {
    for (const Vec2 p : polygon.points)
      EXPECT_FALSE(p.x > 1.0 / 3 + 1e-12 && p.x < 2.0 / 3 - 1e-12);
  }
  // The vertex test alone would accept a polygon that spans the hole with corners at 0 and 1; the
  // total area of two thirds rules that out.
  EXPECT_NEAR(area(backend.polygons[0].points) + area(backend.polygons[1].points), 2.0 / 3, 1e-12);
}

TEST(DefaultRaster, ClipOrientationDoesNotMatter) {
  const auto image =
      preview(2, 2, {{1, 0, 0, 255}, {2, 0, 0, 255}, {3, 0, 0, 255}, {4, 0, 0, 255}});
  const std::vector<Vec2> counterClockwise{{0.25, 0.1}, {0.9, 0.4}, {0.3, 0.8}};
  const std::vector<Vec2> clockwise{counterClockwise.rbegin(), counterClockwise.rend()};
  RecordingBackend ccw;
  RecordingBackend cw;
  ccw.drawRasterImage(image, kUnitCorners, counterClockwise, PrimitiveStyle{});
  cw.drawRasterImage(image, kUnitCorners, clockwise, PrimitiveStyle{});
  ASSERT_EQ(ccw.polygons.size(), 4u);
  ASSERT_EQ(cw.polygons.size(), ccw.polygons.size());
  for (std::size_t i = 0; i < ccw.polygons.size(); ++i) {
    EXPECT_EQ(cw.polygons[i].colour, ccw.polygons[i].colour);
    // Areas are compared instead of vertices, since the reversed clip may list the same outline in
    // another order.
    EXPECT_NEAR(area(cw.polygons[i].points), area(ccw.polygons[i].points), 1e-12);
  }
}

TEST(CallbackRenderBackend, ForwardsOnlyTheCallbacksItHas) {
  int lines = 0;
  CallbackRenderBackend backend;
  backend.lineCallback = [&](Vec2, Vec2, const PrimitiveStyle&) { ++lines; };
  backend.drawLine({0, 0}, {1, 1}, PrimitiveStyle{});
  backend.drawDot({0, 0}, 3.0, PrimitiveStyle{});
  backend.fillPolygon(kUnitClip, PrimitiveStyle{});
  backend.drawText(TextPrimitive{}, PrimitiveStyle{});
  // With neither a raster nor a polygon callback the image goes nowhere, just like the dot, fill
  // and text before it.
  backend.drawRasterImage(preview(1, 1, {{1, 1, 1, 255}}), kUnitCorners, kUnitClip,
                          PrimitiveStyle{});
  EXPECT_EQ(lines, 1);

  int polygons = 0;
  // A polygon callback is enough for images to be seen: the single pixel arrives as one polygon.
  backend.polygonCallback = [&](std::span<const Vec2>, const PrimitiveStyle&) { ++polygons; };
  backend.drawRasterImage(preview(1, 1, {{1, 1, 1, 255}}), kUnitCorners, kUnitClip,
                          PrimitiveStyle{});
  EXPECT_EQ(polygons, 1);

  std::shared_ptr<const CadRasterPreview> received;
  backend.rasterCallback = [&](std::shared_ptr<const CadRasterPreview> image, const RasterCorners&,
                               std::span<const Vec2>,
                               const PrimitiveStyle&) { received = std::move(image); };
  const auto image = preview(1, 1, {{1, 1, 1, 255}});
  backend.drawRasterImage(image, kUnitCorners, kUnitClip, PrimitiveStyle{});
  // The callback gets the very image that was passed in, not a copy of it. The polygon count stays
  // at 1, so the raster callback replaces the polygons and does not add to them.
  EXPECT_EQ(received, image);
  EXPECT_EQ(polygons, 1);
}

}  // namespace
}  // namespace kv::render
