/*
 * Draws simple shapes, bitmaps, gradients and clips on small in-memory canvases and reads single
 * pixels back, at points chosen well inside, well outside or right at an edge. Each test makes its
 * own canvas, so no state passes between them. An untouched pixel reads 0, fully transparent,
 * which is how the tests show that nothing was drawn there. Clips are pushed before the drawing
 * they bound and popped before the pixels are checked; one pop too many puts the canvas in error.
 */
#include "platform/gfx/canvas.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <vector>

#include "platform/image/image_file.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

// Pixels read as alpha, red, green, blue from the highest byte down.
constexpr std::uint32_t kOpaqueRed = 0xFFFF0000;
constexpr std::uint32_t kOpaqueBlue = 0xFF0000FF;

TEST(Canvas, FillsRectanglesRoundedCornersAndEllipses) {
  ImageCanvas canvas(100, 100);
  const SolidBrush red({1.0, 0.0, 0.0, 1.0});
  // The four numbers are edges, not a size: with a width of 30 the rectangle would reach x = 40
  // and cover the empty pixel at 35.
  canvas.fillRect({10, 10, 30, 30}, red);
  EXPECT_EQ(canvas.pixel(20, 20), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(35, 20), 0u);

  canvas.fillRoundedRect({{40, 10, 90, 60}, 20, 20}, red);
  EXPECT_EQ(canvas.pixel(65, 35), kOpaqueRed);
  // The corner's arc is centred on (60, 30) with radius 20. This pixel's centre, (41.5, 11.5), is
  // about 26 away, so it lies outside.
  EXPECT_EQ(canvas.pixel(41, 11), 0u) << "the corner is cut";

  canvas.fillEllipse({{25, 75}, 15, 10}, red);
  EXPECT_EQ(canvas.pixel(25, 75), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(25, 88), 0u);
  EXPECT_FALSE(canvas.inError());
}

TEST(Canvas, EvenOddFillLeavesTheInnerSquareOpen) {
  VectorPath squares;
  // Both squares, 10 to 90 and 30 to 70, run the same way round. The centre therefore has winding
  // number 2, which the default rule fills, but an even count of crossings, which EvenOdd leaves
  // open.
  for (const double inset : {0.0, 20.0}) {
    squares.moveTo(10 + inset, 10 + inset);
    squares.lineTo(90 - inset, 10 + inset);
    squares.lineTo(90 - inset, 90 - inset);
    squares.lineTo(10 + inset, 90 - inset);
    squares.close();
  }
  ImageCanvas winding(100, 100);
  winding.fillPath(squares, {0, 0, 1, 1});
  EXPECT_EQ(winding.pixel(50, 50), kOpaqueBlue);
  ImageCanvas evenOdd(100, 100);
  evenOdd.fillPath(squares, {0, 0, 1, 1}, FillRule::EvenOdd);
  EXPECT_EQ(evenOdd.pixel(50, 50), 0u);
  EXPECT_EQ(evenOdd.pixel(15, 50), kOpaqueBlue);
}

TEST(Canvas, ClipsUntilPoppedAndAnUnbalancedPopPutsItInError) {
  ImageCanvas canvas(50, 50);
  const SolidBrush red({1, 0, 0, 1});
  canvas.pushAxisAlignedClip({0, 0, 25, 50});
  canvas.fillRect({0, 0, 50, 50}, red);
  canvas.popClip();
  EXPECT_EQ(canvas.pixel(10, 10), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(40, 10), 0u);
  EXPECT_FALSE(canvas.inError());
  // No clip is left to pop here. The balanced pop before it left the canvas without error.
  canvas.popClip();
  EXPECT_TRUE(canvas.inError());
}

TEST(Canvas, BitmapsScaleBilinearlyWithoutFadingEdges) {
  // Two pixels, red then blue, premultiplied BGRA.
  const std::array<std::byte, 8> pixels{std::byte{0},   std::byte{0},   std::byte{255},
                                        std::byte{255}, std::byte{255}, std::byte{0},
                                        std::byte{0},   std::byte{255}};
  const auto bitmap = CanvasBitmap::fromPremultipliedBgra(pixels, 2, 1);
  ASSERT_NE(bitmap, nullptr);
  ImageCanvas canvas(100, 100);
  // Each source pixel becomes 50 wide, with centres at x = 25 and 75. Outside those centres the
  // edge colour must hold; blending with transparent surroundings would fade the pixels at 1 and
  // 98.
  canvas.drawBitmap(*bitmap, {0, 25, 100, 75}, 1.0);
  EXPECT_EQ(canvas.pixel(1, 26), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(98, 74), kOpaqueBlue);
  EXPECT_EQ(canvas.pixel(50, 10), 0u);
  const std::uint32_t middle = canvas.pixel(50, 50);
  EXPECT_GT((middle >> 16) & 0xFF, 0u);
  EXPECT_GT(middle & 0xFF, 0u) << "red and blue blend between the two pixel centres";

  // Three pixels need 12 bytes and only 8 are given, so no bitmap results. A width of zero is
  // refused as well.
  EXPECT_EQ(CanvasBitmap::fromPremultipliedBgra(pixels, 3, 1), nullptr);
  EXPECT_EQ(CanvasBitmap::fromPremultipliedBgra(pixels, 0, 2), nullptr);
}

TEST(Canvas, LinearGradientRunsFromStartToEnd) {
  ImageCanvas canvas(100, 10);
  const std::array<GradientStop, 2> stops{{{0.0, {1, 0, 0, 1}}, {1.0, {0, 0, 1, 1}}}};
  canvas.fillLinearGradient({0, 0, 100, 10}, {0, 0}, {100, 0}, stops);
  // The pixel centre at 2.5 is 2.5 % along, leaving red at about 249 of 255; the blue at 97.5
  // mirrors it.
  EXPECT_GT((canvas.pixel(2, 5) >> 16) & 0xFF, 240u);
  EXPECT_GT(canvas.pixel(97, 5) & 0xFF, 240u);
}

TEST(Canvas, AliasedClipsKeepWholePixelsAndAntialiasedOnesShareThem) {
  const SolidBrush red({1, 0, 0, 1});
  ImageCanvas aliased(20, 4);
  // A pixel is kept whole if its centre is inside: 9.5 is below 9.6, while 1.5 and 10.5 fall
  // outside.
  aliased.pushAxisAlignedClip({2.4f, 0, 9.6f, 4}, ClipEdges::Aliased);
  aliased.fillRect({0, 0, 20, 4}, red);
  aliased.popClip();
  EXPECT_EQ(aliased.pixel(1, 1), 0u);
  EXPECT_EQ(aliased.pixel(2, 1), kOpaqueRed) << "its centre 2.5 lies inside";
  EXPECT_EQ(aliased.pixel(9, 1), kOpaqueRed);
  EXPECT_EQ(aliased.pixel(10, 1), 0u);
  ImageCanvas smooth(20, 4);
  smooth.pushAxisAlignedClip({2.4f, 0, 9.6f, 4});
  smooth.fillRect({0, 0, 20, 4}, red);
  smooth.popClip();
  // The clip leaves 0.6 of this pixel, from 2.4 to 3, so it is neither empty nor full.
  EXPECT_NE(smooth.pixel(2, 1), kOpaqueRed);
  EXPECT_NE(smooth.pixel(2, 1), 0u);
  // Later fills are antialiased again.
  aliased.fillEllipse({{15, 2}, 1.5f, 1.5f}, red);
  EXPECT_NE(aliased.pixel(13, 0), kOpaqueRed);
}

TEST(Canvas, PathClipsKeepTheInsideOfTheirFigure) {
  VectorPath triangle;
  triangle.moveTo(0, 0);
  triangle.lineTo(40, 0);
  triangle.lineTo(0, 40);
  triangle.close();
  ImageCanvas canvas(40, 40);
  canvas.pushPathClip(triangle);
  canvas.fillRect({0, 0, 40, 40}, SolidBrush({1, 0, 0, 1}));
  canvas.popClip();
  // The slanted side is x + y = 40, so (5, 5) is inside and (35, 35) beyond it.
  EXPECT_EQ(canvas.pixel(5, 5), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(35, 35), 0u);
  EXPECT_FALSE(canvas.inError());
}

TEST(Canvas, QuadraticsBecomeTheCubicOfTheSameCurve) {
  VectorPath path;
  path.moveTo(0, 0);
  path.quadTo(30, 60, 60, 0);
  ASSERT_EQ(path.elements().size(), 2u);
  const PathElement& cubic = path.elements()[1];
  EXPECT_EQ(cubic.verb, PathVerb::CubicTo);
  // Each cubic control point lies two thirds of the way from an end to the quadratic's control: 0
  // + 2/3 * 30 = 20 and 60 - 2/3 * 30 = 40, both at height 2/3 * 60 = 40.
  EXPECT_DOUBLE_EQ(cubic.x1, 20.0);
  EXPECT_DOUBLE_EQ(cubic.y1, 40.0);
  EXPECT_DOUBLE_EQ(cubic.x2, 40.0);
  EXPECT_DOUBLE_EQ(cubic.y2, 40.0);
  EXPECT_DOUBLE_EQ(cubic.x3, 60.0);
  // After a close the next curve starts where the figure began.
  path.close();
  path.quadTo(0, 0, 0, 0);
  // Starting from the old end at x = 60 would give 20 here instead.
  EXPECT_DOUBLE_EQ(path.elements().back().x1, 0.0);
}

TEST(Canvas, BitmapsDrawUnderAFullMatrix) {
  // One red pixel, premultiplied BGRA, turned a quarter and stretched to 20 x 10.
  const std::array<std::byte, 4> red{std::byte{0}, std::byte{0}, std::byte{255}, std::byte{255}};
  const auto bitmap = CanvasBitmap::fromPremultipliedBgra(red, 1, 1);
  ASSERT_NE(bitmap, nullptr);
  ImageCanvas canvas(40, 40);
  // The matrix maps (x, y) to (30 - 10y, 20x + 5), so the unit square lands on x 20 to 30 and y 5
  // to 25.
  canvas.drawBitmapTransformed(*bitmap, {0, 20, -10, 0, 30, 5}, 1.0);
  EXPECT_EQ(canvas.pixel(25, 15), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(10, 15), 0u);
  EXPECT_EQ(canvas.pixel(25, 30), 0u);
}

// An image fill covers its whole path: beyond the placed bitmap its edge pixels repeat, at the
// opacity, and nothing lands outside the path.
TEST(Canvas, BitmapFillsPadTheirEdgePixelsOverThePath) {
  const std::array<std::byte, 4> red{std::byte{0}, std::byte{0}, std::byte{255}, std::byte{255}};
  const auto bitmap = CanvasBitmap::fromPremultipliedBgra(red, 1, 1);
  ASSERT_NE(bitmap, nullptr);
  VectorPath square;
  square.moveTo(5, 5);
  square.lineTo(35, 5);
  square.lineTo(35, 35);
  square.lineTo(5, 35);
  square.close();
  ImageCanvas canvas(40, 40);
  // The matrix places the bitmap on 10 to 20 only, while the path runs from 5 to 35; the pixel at
  // (32, 32) gets its colour from padding.
  canvas.fillPathWithBitmap(square, FillRule::EvenOdd, *bitmap, {10, 0, 0, 10, 10, 10}, 1.0);
  EXPECT_EQ(canvas.pixel(15, 15), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(32, 32), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(2, 2), 0u);
  ImageCanvas faint(40, 40);
  faint.fillPathWithBitmap(square, FillRule::EvenOdd, *bitmap, {10, 0, 0, 10, 10, 10}, 0.5);
  // Half of 255 is 127.5, so either rounding is accepted.
  EXPECT_NEAR(static_cast<double>(faint.pixel(30, 30) >> 24), 128.0, 1.0);
}

TEST(Canvas, GradientStrokesRunFromStartToEnd) {
  VectorPath line;
  line.moveTo(0, 5);
  line.lineTo(100, 5);
  ImageCanvas canvas(100, 10);
  const std::array<GradientStop, 2> stops{{{0.0, {1, 0, 0, 1}}, {1.0, {0, 0, 1, 1}}}};
  canvas.strokePathWithGradient(line, 4.0, {0, 0}, {100, 0}, stops);
  EXPECT_GT((canvas.pixel(2, 5) >> 16) & 0xFF, 240u);
  EXPECT_GT(canvas.pixel(97, 5) & 0xFF, 240u);
  // A width of 4 about y = 5 covers rows 3 to 6 only.
  EXPECT_EQ(canvas.pixel(50, 0), 0u);
}

TEST(Canvas, PngStreamsToADescriptor) {
  ImageCanvas canvas(3, 2);
  // One wide about y = 0.5, the line fills row 0 exactly, so the first pixel's red byte, at index
  // 2 in BGRA order, is full.
  canvas.drawLine({0, 0.5f}, {3, 0.5f}, SolidBrush({1, 0, 0, 1}), 1.0);
  test::TempDir dir;
  const int fd = ::open((dir / "out.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(canvas.writePng(fd));
  ::close(fd);
  const auto image = decodeImageFile(dir / "out.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  EXPECT_EQ(std::to_integer<int>(image->bgraPremultiplied[2]), 255) << "the queued line is in it";
  // A descriptor that cannot be written gives false.
  EXPECT_FALSE(canvas.writePng(-1));
}

TEST(Canvas, CopiesARectangleOfPixelsFromAnotherCanvas) {
  ImageCanvas source(10, 10);
  source.clear({1, 0, 0, 1});
  ImageCanvas target(10, 10);
  // Takes x, y, width and height, and keeps the position in the target. Columns 2 to 5 are copied,
  // and the height of 20 is cut at the last row, 9.
  target.copyPixelsFrom(source, 2, 3, 4, 20);
  EXPECT_EQ(target.pixel(2, 3), kOpaqueRed);
  EXPECT_EQ(target.pixel(5, 9), kOpaqueRed);
  EXPECT_EQ(target.pixel(1, 3), 0u);
  EXPECT_EQ(target.pixel(6, 3), 0u);
  EXPECT_EQ(target.pixel(2, 2), 0u);
}

}  // namespace
}  // namespace kv::platform
