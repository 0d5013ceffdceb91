/*
 * Converts colours between HSV and packed 0xRRGGBB in both directions, then chains the two to show
 * that 8-bit colours survive the round trip.
 */
#include "app/shell/hsv_color.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

// Hues wrap by whole turns, so -120 acts as 240 and 480 as 120. Saturation 2 and value -1 still
// give black, a NaN saturation counts as 0, and 0.5 * 255 = 127.5 rounds up to 0x80.
TEST(HsvColor, PrimaryColoursAndWrappedHues) {
  const struct {
    double hue, saturation, value;
    std::uint32_t rgb;
  } cases[] = {{0, 1, 1, 0xFF0000},   {120, 1, 1, 0x00FF00},
               {240, 1, 1, 0x0000FF}, {-120, 1, 1, 0x0000FF},
               {480, 1, 1, 0x00FF00}, {60, 1, 1, 0xFFFF00},
               {0, 0, 0.5, 0x808080}, {0, 2, -1, 0x000000},
               {300, 1, 1, 0xFF00FF}, {0, std::numeric_limits<double>::quiet_NaN(), 1, 0xFFFFFF}};
  for (const auto& c : cases)
    EXPECT_EQ(hsvToRgb(c.hue, c.saturation, c.value), c.rgb) << c.hue << " " << c.saturation;
}

TEST(HsvColor, RgbToHsvAndBack) {
  const HsvColor blue = rgbToHsv(0x0000FF);
  EXPECT_DOUBLE_EQ(blue.hue, 240);
  EXPECT_DOUBLE_EQ(blue.saturation, 1);
  EXPECT_DOUBLE_EQ(blue.value, 1);
  const HsvColor magentaRed = rgbToHsv(0xFF0080);  // red maximum, hue wraps below 360
  // 360 - 60 * 128 / 255 = 329.88.
  EXPECT_NEAR(magentaRed.hue, 329.88, 0.01);
  const HsvColor grey = rgbToHsv(0x808080);
  EXPECT_EQ(grey.hue, 0);
  EXPECT_EQ(grey.saturation, 0);
  EXPECT_EQ(rgbToHsv(0).saturation, 0);
  for (std::uint32_t rgb : {0xF6F3EBu, 0x123456u, 0xFF8000u, 0x00FF80u}) {
    const HsvColor hsv = rgbToHsv(rgb);
    EXPECT_EQ(hsvToRgb(hsv.hue, hsv.saturation, hsv.value), rgb) << std::hex << rgb;
  }
}

}  // namespace
}  // namespace kv
