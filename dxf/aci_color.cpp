// The DXF colour wheel: nine named colours, 240 hue-value-saturation steps and six greys.
#include "dxf/aci_color.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

constexpr std::uint32_t kNamedColors[10] = {kWhite,   0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                            0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
constexpr std::uint32_t kGreys[6] = {0x33, 0x50, 0x69, 0x82, 0xBE, 0xFF};
constexpr double kValues[10] = {1.0, 1.0, 0.65, 0.65, 0.5, 0.5, 0.3, 0.3, 0.15, 0.15};

std::uint32_t channel(double value) {
  const double scaled = std::round(value * 255.0);  // halves away from zero
  return static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 255.0));
}

std::uint32_t wheelColor(std::int64_t j) {
  const double hue = static_cast<double>((j / 10) * 15 % 360);
  const std::int64_t k = j % 10;
  const double v = kValues[k];
  const double s = k % 2 == 0 ? 1.0 : 0.5;
  const double c = v * s;
  const double h = hue / 60.0;
  const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  const double m = v - c;
  double r = 0.0, g = 0.0, b = 0.0;
  switch (static_cast<int>(h)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  return channel(m + r) << 16 | channel(m + g) << 8 | channel(m + b);
}

}  // namespace

std::uint32_t aciToRgb(std::int32_t index) {
  const std::int64_t a = std::llabs(static_cast<std::int64_t>(index));
  if (a <= 9) return kNamedColors[a];
  if (a <= 249) return wheelColor(a - 10);
  if (a <= 255) return kGreys[a - 250] * 0x010101u;
  return kWhite;
}

}  // namespace kv
