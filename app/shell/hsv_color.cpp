/*
 * Converts packed colours to hue, saturation and value and back, working in doubles and rounding
 * only when a channel is packed into its byte. Bits above the low 24 are ignored on input and zero
 * on output.
 */
#include "app/shell/hsv_color.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// At or below this a maximum counts as black and a spread as grey, which keeps both from being
// divisors.
constexpr double kFlatColour = 1e-12;

std::uint32_t channelByte(double x) {
  return static_cast<std::uint32_t>(std::clamp(std::lround(x * 255.0), 0L, 255L));
}

}  // namespace

HsvColor rgbToHsv(std::uint32_t rgb) {
  const double r = ((rgb >> 16) & 0xFF) / 255.0;
  const double g = ((rgb >> 8) & 0xFF) / 255.0;
  const double b = (rgb & 0xFF) / 255.0;
  const double max = std::max({r, g, b});
  const double d = max - std::min({r, g, b});
  HsvColor out;
  out.value = max;
  out.saturation = max <= kFlatColour ? 0.0 : d / max;
  // Grey has no hue, so it stays at 0.
  if (d <= kFlatColour) return out;
  double hue = 0.0;
  if (max == r)
    hue = 60.0 * std::fmod((g - b) / d, 6.0);
  else if (max == g)
    hue = 60.0 * ((b - r) / d + 2.0);
  else
    hue = 60.0 * ((r - g) / d + 4.0);
  // Reds leaning to blue come out negative: 0xFF0080 gives about -30.1, which becomes 329.9.
  if (hue < 0.0) hue += 360.0;
  out.hue = hue;
  return out;
}

std::uint32_t hsvToRgb(double hue, double saturation, double value) {
  double h = std::fmod(hue, 360.0);
  if (h < 0.0) h += 360.0;
  // fmod of an infinite or NaN hue is NaN, which must not reach the cast to int below.
  if (!std::isfinite(h)) h = 0.0;
  // NaN would slip through clamp; it reads as no colour.
  const double s = std::isnan(saturation) ? 0.0 : std::clamp(saturation, 0.0, 1.0);
  const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  const double chroma = v * s;
  // The second strongest channel: hue 90 gives 1.5, then 0.5, so half the chroma, and sector 1
  // puts it in red.
  const double part = chroma * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h / 60.0)) {
    case 0:
      r = chroma, g = part;
      break;
    case 1:
      r = part, g = chroma;
      break;
    case 2:
      g = chroma, b = part;
      break;
    case 3:
      g = part, b = chroma;
      break;
    case 4:
      r = part, b = chroma;
      break;
    // Sector 5, and also a tiny negative hue that rounds to exactly 360, where part is 0 and the
    // result is red as at 0.
    default:
      r = chroma, b = part;
      break;
  }
  const double m = v - chroma;
  return channelByte(r + m) << 16 | channelByte(g + m) << 8 | channelByte(b + m);
}

}  // namespace kv
