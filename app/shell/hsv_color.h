// Conversions between 0xRRGGBB colours and hue, saturation and value for the colour picker.
#pragma once

#include <cstdint>

namespace kv {

struct HsvColor {
  double hue = 0.0;         // degrees, 0 to below 360
  double saturation = 0.0;  // 0..1
  double value = 0.0;       // 0..1
};

HsvColor rgbToHsv(std::uint32_t rgb);
// Hue taken modulo 360, saturation and value clamped to 0..1.
std::uint32_t hsvToRgb(double hue, double saturation, double value);

}  // namespace kv
