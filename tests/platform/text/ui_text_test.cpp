#include "platform/text/ui_text.h"

#include <gtest/gtest.h>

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

TEST(UiText, LetterSpacingLaysOutPerCallAndWidensTheText) {
  const auto format = UiTextFormat::create(nullptr, "sans-serif", 13.0, 400, "ko-KR");
  ASSERT_NE(format, nullptr);
  ImageCanvas plain(300, 30);
  format->draw(plain, "MMMM", {0, 0, 300, 30}, {0, 0, 0, 1}, 0.0005);
  format->draw(plain, "MMMM", {0, 0, 300, 30}, {0, 0, 0, 1}, 0.0);
  EXPECT_EQ(format->layoutsMade(), 1u) << "text without spacing reuses one layout";
  ImageCanvas spaced(300, 30);
  format->draw(spaced, "MMMM", {0, 0, 300, 30}, {0, 0, 0, 1}, 8.0);
  format->draw(spaced, "MMMM", {0, 0, 300, 30}, {0, 0, 0, 1}, 8.0);
  EXPECT_EQ(format->layoutsMade(), 3u);
  const auto rightmost = [](const ImageCanvas& canvas) {
    for (int x = canvas.width() - 1; x >= 0; --x)
      for (int y = 0; y < canvas.height(); ++y)
        if (canvas.pixel(x, y) >> 24) return x;
    return -1;
  };
  EXPECT_GT(rightmost(spaced), rightmost(plain) + 20);
  // Not UTF-8: nothing is drawn.
  ImageCanvas bad(50, 30);
  format->draw(bad, "\xC3\x28", {0, 0, 50, 30}, {0, 0, 0, 1}, 0.0);
  EXPECT_EQ(inkedPixels(bad, 0, 0, 50, 30), 0);
}

}  // namespace
}  // namespace kv::platform
