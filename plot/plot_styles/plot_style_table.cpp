// The plot-style table, the ACI colour model and the plotted-colour rule.
#include "plot/plot_styles/plot_style_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace kv {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

constexpr std::array<std::uint32_t, 10> kBasicColors{
    0, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
constexpr std::array<std::uint32_t, 6> kGreyLevels{0x33, 0x50, 0x69, 0x82, 0xBE, 0xFF};
constexpr std::array<double, 10> kGridValue{1.0, 1.0, 0.65, 0.65, 0.5, 0.5, 0.3, 0.3, 0.15, 0.15};
constexpr std::array<double, 10> kGridSaturation{1.0, 0.5, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5};

std::uint32_t toChannel(double value) {
  const long rounded = std::lround(value * 255.0);
  return static_cast<std::uint32_t>(std::clamp<long>(rounded, 0, 255));
}

std::uint32_t gridColor(int aci) {
  const int k = (aci - 10) / 10;
  const int m = (aci - 10) % 10;
  const double hue = std::fmod(static_cast<double>(k) * 15.0, 360.0);
  const double v = kGridValue[static_cast<std::size_t>(m)];
  const double s = kGridSaturation[static_cast<std::size_t>(m)];
  const double h = hue / 60.0;
  const double c = v * s;
  const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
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
  const double base = v - c;
  return (toChannel(base + r) << 16) | (toChannel(base + g) << 8) | toChannel(base + b);
}

}  // namespace

std::uint32_t PlotStyleEntry::plottedColor(int aci) const {
  return effectivePlotColor(useObjectColor ? aciSourceColor(aci) : rgb, screening, grayscale);
}

void PlotStyleTable::reset() {
  resetPlotStyleEntries(entries);
  name.clear();
  enabled = false;
}

void PlotStyleTable::assign(const PlotStyleEntries& newEntries, std::string newName,
                            bool newEnabled) {
  entries = newEntries;
  name = std::move(newName);
  enabled = newEnabled;
}

const PlotStyleEntry& PlotStyleTable::entryForAci(std::uint8_t aci) const {
  return entries[aci == 0 ? 7 : aci];
}

PlotStyleEntry& PlotStyleTable::entryForAci(std::uint8_t aci) {
  return entries[aci == 0 ? 7 : aci];
}

void resetPlotStyleEntries(PlotStyleEntries& entries) {
  entries.fill(PlotStyleEntry{});
}

std::uint32_t aciSourceColor(int aci) {
  if (aci <= 0 || aci > 255 || aci == 7) return kWhite;
  if (aci < 10) return kBasicColors[static_cast<std::size_t>(aci)];
  if (aci < 250) return gridColor(aci);
  const std::uint32_t level = kGreyLevels[static_cast<std::size_t>(aci - 250)];
  return (level << 16) | (level << 8) | level;
}

std::uint8_t nearestAci(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  std::int32_t best = std::numeric_limits<std::int32_t>::max();
  std::uint8_t result = 7;
  for (int i = 1; i <= 255; ++i) {
    const std::uint32_t model = aciSourceColor(i);
    const int dr = r - static_cast<int>((model >> 16) & 0xFF);
    const int dg = g - static_cast<int>((model >> 8) & 0xFF);
    const int db = b - static_cast<int>(model & 0xFF);
    const std::int32_t distance = dr * dr + dg * dg + db * db;
    if (distance < best) {
      result = static_cast<std::uint8_t>(i);
      if (distance == 0) break;
      best = distance;
    }
  }
  return result;
}

std::uint32_t effectivePlotColor(std::uint32_t rgb, int screening, bool grayscale) {
  std::uint32_t r = (rgb >> 16) & 0xFF;
  std::uint32_t g = (rgb >> 8) & 0xFF;
  std::uint32_t b = rgb & 0xFF;
  if (grayscale) {
    const std::uint32_t y = (r * 299 + g * 587 + b * 114) / 1000;
    r = g = b = y;
  }
  const std::uint32_t s = static_cast<std::uint32_t>(std::clamp(screening, 0, 100));
  const auto screen = [s](std::uint32_t c) {
    return std::min<std::uint32_t>(255, 255 - ((255 - c) * s / 100));
  };
  return (screen(r) << 16) | (screen(g) << 8) | screen(b);
}

}  // namespace kv
