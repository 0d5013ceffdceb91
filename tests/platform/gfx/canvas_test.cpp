#include "platform/gfx/canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

namespace kv::platform {
namespace {

constexpr std::uint32_t kOpaqueRed = 0xFFFF0000;
constexpr std::uint32_t kOpaqueBlue = 0xFF0000FF;

TEST(Canvas, FillsRectanglesRoundedCornersAndEllipses) {
  ImageCanvas canvas(100, 100);
  const SolidBrush red({1.0, 0.0, 0.0, 1.0});
  canvas.fillRect({10, 10, 30, 30}, red);
  EXPECT_EQ(canvas.pixel(20, 20), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(35, 20), 0u);

  canvas.fillRoundedRect({{40, 10, 90, 60}, 20, 20}, red);
  EXPECT_EQ(canvas.pixel(65, 35), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(41, 11), 0u) << "the corner is cut";

  canvas.fillEllipse({{25, 75}, 15, 10}, red);
  EXPECT_EQ(canvas.pixel(25, 75), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(25, 88), 0u);
  EXPECT_FALSE(canvas.inError());
}

TEST(Canvas, EvenOddFillLeavesTheInnerSquareOpen) {
  VectorPath squares;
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
  canvas.drawBitmap(*bitmap, {0, 25, 100, 75}, 1.0);
  EXPECT_EQ(canvas.pixel(1, 26), kOpaqueRed);
  EXPECT_EQ(canvas.pixel(98, 74), kOpaqueBlue);
  EXPECT_EQ(canvas.pixel(50, 10), 0u);
  const std::uint32_t middle = canvas.pixel(50, 50);
  EXPECT_GT((middle >> 16) & 0xFF, 0u);
  EXPECT_GT(middle & 0xFF, 0u) << "red and blue blend between the two pixel centres";

  EXPECT_EQ(CanvasBitmap::fromPremultipliedBgra(pixels, 3, 1), nullptr);
  EXPECT_EQ(CanvasBitmap::fromPremultipliedBgra(pixels, 0, 2), nullptr);
}

TEST(Canvas, LinearGradientRunsFromStartToEnd) {
  ImageCanvas canvas(100, 10);
  const std::array<GradientStop, 2> stops{{{0.0, {1, 0, 0, 1}}, {1.0, {0, 0, 1, 1}}}};
  canvas.fillLinearGradient({0, 0, 100, 10}, {0, 0}, {100, 0}, stops);
  EXPECT_GT((canvas.pixel(2, 5) >> 16) & 0xFF, 240u);
  EXPECT_GT(canvas.pixel(97, 5) & 0xFF, 240u);
}

}  // namespace
}  // namespace kv::platform
