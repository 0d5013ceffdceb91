// The plot-style table, its ACI colour lookups and the plotted-colour rule.
#include "plot/plot_styles/plot_style_table.h"

#include <algorithm>
#include <utility>

#include "dxf/aci_color.h"

namespace kv {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

}  // namespace

std::uint32_t PlotStyleEntry::plottedColor(int aci) const {
  // The ACI matters only when the object keeps its colour; a fixed rgb ignores it.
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
  // ACI 0 has no entry of its own in use, so it shares that of 7.
  return entries[aci == 0 ? 7 : aci];
}

PlotStyleEntry& PlotStyleTable::entryForAci(std::uint8_t aci) {
  return entries[aci == 0 ? 7 : aci];
}

void resetPlotStyleEntries(PlotStyleEntries& entries) {
  entries.fill(PlotStyleEntry{});
}

std::uint32_t aciSourceColor(int aci) {
  // Plotting has no use for the sign DXF gives a switched-off layer's colour: out of range is
  // white.
  if (aci <= 0 || aci > 255) return kWhite;
  return aciToRgb(aci);
}

std::uint32_t effectivePlotColor(std::uint32_t rgb, int screening, bool grayscale) {
  std::uint32_t r = (rgb >> 16) & 0xFF;
  std::uint32_t g = (rgb >> 8) & 0xFF;
  std::uint32_t b = rgb & 0xFF;
  if (grayscale) {
    // The weights add up to 1000, so the result stays within 0 to 255. Pure red gives 76245 / 1000
    // = 76.
    const std::uint32_t y = (r * 299 + g * 587 + b * 114) / 1000;
    r = g = b = y;
  }
  // Clamping comes before the cast, since a negative percentage would turn into a huge unsigned
  // one.
  const std::uint32_t s = static_cast<std::uint32_t>(std::clamp(screening, 0, 100));
  const auto screen = [s](std::uint32_t c) {
    // Scales the distance from white: 100 returns the channel unchanged, 0 gives 255, and a
    // channel of 0 at 50 gives 255 - 127 = 128.
    return std::min<std::uint32_t>(255, 255 - ((255 - c) * s / 100));
  };
  return (screen(r) << 16) | (screen(g) << 8) | screen(b);
}

}  // namespace kv
