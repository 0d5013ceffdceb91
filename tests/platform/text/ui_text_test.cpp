#include "platform/text/ui_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::platform {
namespace {

int inkedPixels(const ImageCanvas& canvas, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (canvas.pixel(x, y) >> 24) ++count;
  return count;
}

TEST(UiText, DrawsInsideItsRectangleOnly) {
  const auto format = UiTextFormat::create(nullptr, "sans-serif", 13.0, 400, "ko-KR");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(UiTextFormat::create(nullptr, "No Such Family Anywhere", 13.0, 400, "ko-KR"), nullptr);
  ImageCanvas canvas(200, 60);
  format->setAlignment(TextAlignment::Center);
  format->draw(canvas, "Command: LINE LINE LINE LINE LINE LINE", {20, 20, 120, 40}, {0, 0, 0, 1},
               0.0);
  EXPECT_GT(inkedPixels(canvas, 20, 20, 120, 40), 50);
  EXPECT_EQ(inkedPixels(canvas, 0, 0, 200, 20) + inkedPixels(canvas, 0, 40, 200, 60) +
                inkedPixels(canvas, 0, 20, 20, 40) + inkedPixels(canvas, 120, 20, 200, 40),
            0);
  EXPECT_EQ(format->alignment(), TextAlignment::Center);
}

std::vector<std::uint32_t> pixelsOf(const ImageCanvas& canvas) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      pixels.push_back(canvas.pixel(x, y));
  return pixels;
}

int rightmostInk(const ImageCanvas& canvas) {
  for (int x = canvas.width() - 1; x >= 0; --x)
    for (int y = 0; y < canvas.height(); ++y)
      if (canvas.pixel(x, y) >> 24) return x;
  return -1;
}

// A label drawn again with the same text, size, alignment and spacing draws from its kept
// layout, and the same pixels; a change of any of them lays it out anew.
TEST(UiText, ALabelDrawnAgainKeepsItsLayout) {
  const auto format = UiTextFormat::create(nullptr, "sans-serif", 13.0, 400, "ko-KR");
  ASSERT_NE(format, nullptr);
  ImageCanvas first(300, 30);
  format->draw(first, "MMMM", {0, 0, 300, 30}, {0, 0, 0, 1}, 0.0005);
  ImageCanvas again(300, 30);
  format->draw(again, "MMMM", {0, 0, 300, 30}, {0, 0, 0, 1}, 0.0);
  EXPECT_EQ(format->layoutsMade(), 1u) << "a spacing below 0.001 is none";
  EXPECT_EQ(pixelsOf(again), pixelsOf(first));
  // Moved and recoloured, it is still the same layout.
  format->draw(again, "MMMM", {5, 2, 305, 32}, {1, 0, 0, 1}, 0.0);
  EXPECT_EQ(format->layoutsMade(), 1u);

  struct Change {
    const char* name;
    const char* text;
    CanvasRect rect;
    double spacing;
    TextAlignment alignment;
  };
  const Change changes[] = {{"spacing", "MMMM", {0, 0, 300, 30}, 8.0, TextAlignment::Leading},
                            {"text", "MMMN", {0, 0, 300, 30}, 8.0, TextAlignment::Leading},
                            {"width", "MMMN", {0, 0, 200, 30}, 8.0, TextAlignment::Leading},
                            {"height", "MMMN", {0, 0, 200, 20}, 8.0, TextAlignment::Leading},
                            {"alignment", "MMMN", {0, 0, 200, 20}, 8.0, TextAlignment::Center}};
  std::uint64_t made = format->layoutsMade();
  for (const Change& c : changes) {
    format->setAlignment(c.alignment);
    format->draw(again, c.text, c.rect, {0, 0, 0, 1}, c.spacing);
    EXPECT_EQ(format->layoutsMade(), ++made) << c.name;
    format->draw(again, c.text, c.rect, {0, 0, 0, 1}, c.spacing);
    EXPECT_EQ(format->layoutsMade(), made) << c.name << " drawn again";
  }
}

TEST(UiText, LetterSpacingWidensTheTextAndAScaleEnlargesAKeptLabel) {
  const auto format = UiTextFormat::create(nullptr, "sans-serif", 13.0, 400, "ko-KR");
  ASSERT_NE(format, nullptr);
  ImageCanvas plain(300, 60);
  format->draw(plain, "MMMM", {0, 0, 300, 30}, {0, 0, 0, 1}, 0.0);
  ImageCanvas spaced(300, 60);
  format->draw(spaced, "MMMM", {0, 0, 300, 30}, {0, 0, 0, 1}, 8.0);
  EXPECT_GT(rightmostInk(spaced), rightmostInk(plain) + 20);
  ImageCanvas scaled(300, 60);
  scaled.setTransform({2, 0, 0, 2, 0, 0});
  format->draw(scaled, "MMMM", {0, 0, 150, 30}, {0, 0, 0, 1}, 0.0);
  EXPECT_NEAR(rightmostInk(scaled), 2 * rightmostInk(plain), 6);
  // Not UTF-8: nothing is drawn.
  ImageCanvas bad(50, 30);
  format->draw(bad, "\xC3\x28", {0, 0, 50, 30}, {0, 0, 0, 1}, 0.0);
  EXPECT_EQ(inkedPixels(bad, 0, 0, 50, 30), 0);
}

// A label under a rotation or another scale is laid out for that transform, and the labels kept
// for the others stay; past the kept number of transforms, the one drawn under longest ago gives
// way.
TEST(UiText, EachTransformKeepsLayoutsOfItsOwn) {
  const auto format = UiTextFormat::create(nullptr, "sans-serif", 13.0, 400, "ko-KR");
  ASSERT_NE(format, nullptr);
  ImageCanvas canvas(120, 120);
  const auto drawUnder = [&](const CanvasTransform& transform, const char* text) {
    canvas.setTransform(transform);
    format->draw(canvas, text, {0, 0, 100, 20}, {0, 0, 0, 1}, 0.15);
  };
  const CanvasTransform identity;
  const CanvasTransform rotated{0, -1, 1, 0, 0, 110};
  drawUnder(identity, "plain");
  drawUnder(rotated, "turned");
  EXPECT_EQ(format->layoutsMade(), 2u);
  drawUnder(identity, "plain");
  drawUnder(rotated, "turned");
  EXPECT_EQ(format->layoutsMade(), 2u);
  // The rotated label runs up the canvas: its ink is taller than wide.
  ImageCanvas turned(120, 120);
  turned.setTransform(rotated);
  format->draw(turned, "turned turned", {0, 0, 100, 20}, {0, 0, 0, 1}, 0.15);
  EXPECT_GT(inkedPixels(turned, 0, 0, 25, 120), 10 * inkedPixels(turned, 25, 0, 120, 120) + 10);

  for (std::size_t i = 1; i <= UiTextFormat::kKeptTransforms; ++i) {
    const double scale = 1.0 + 0.25 * static_cast<double>(i);
    drawUnder({scale, 0, 0, scale, 0, 0}, "plain");
  }
  const std::uint64_t made = format->layoutsMade();
  drawUnder(identity, "plain");
  EXPECT_EQ(format->layoutsMade(), made + 1) << "the identity was the oldest and gave way";
}

// The kept layouts stay bounded: past twice the kept count of other labels, a label is laid out
// anew; one drawn every so often among them stays kept.
TEST(UiText, KeptLayoutsAreBoundedAndLabelsInUseStay) {
  const auto format = UiTextFormat::create(nullptr, "sans-serif", 13.0, 400, "ko-KR");
  ASSERT_NE(format, nullptr);
  ImageCanvas canvas(100, 20);
  const auto draw = [&](const std::string& text) {
    format->draw(canvas, text, {0, 0, 100, 20}, {0, 0, 0, 1}, 0.15);
  };
  draw("kept");
  draw("forgotten");
  for (std::size_t i = 0; i < 2 * UiTextFormat::kKeptLayouts; ++i) {
    draw("label " + std::to_string(i));
    if (i % 100 == 0) draw("kept");
  }
  const std::uint64_t made = format->layoutsMade();
  draw("kept");
  EXPECT_EQ(format->layoutsMade(), made);
  draw("forgotten");
  EXPECT_EQ(format->layoutsMade(), made + 1);
}

}  // namespace
}  // namespace kv::platform
