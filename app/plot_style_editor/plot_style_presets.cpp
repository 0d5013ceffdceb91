/*
 * Builds the preset tables and looks up chip colours. Every preset starts from a reset table, gets
 * the common lineweight for ACI 1 to 255, and only then has colour, grayscale or weight overridden
 * by its kind.
 */
#include "app/plot_style_editor/plot_style_presets.h"

namespace kv {
namespace {

constexpr std::array<std::uint32_t, kCtbChipFlaps * kCtbChipsPerFlap> kChipColors{
    0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
    0x0000FF, 0xFF00FF, 0x124337, 0x4F9B84, 0xF6F3EB, 0x454545, 0x8062BB, 0xCE7162,
    0xF6A623, 0x663399, 0x0066CC, 0x885522, 0x800000, 0x808000, 0x008000, 0x008080,
    0x000080, 0x800080, 0xFF8080, 0xFFFF80, 0x80FF80, 0x8080FF, 0x333333, 0x666666,
    0x999999, 0xCCCCCC, 0xFFFFFF, 0xFFB366, 0x88BBFF, 0xAADA9E, 0xD09ADD, 0xD9BBA0};

constexpr std::array<double, 7> kHierarchyLineweightsMm{0.50, 0.18, 0.25, 0.13, 0.35, 0.70, 0.25};

constexpr int kMonochromeKind = 1;
constexpr int kGrayscaleKind = 2;
constexpr int kHierarchyKind = 3;

}  // namespace

PlotStyleTable plotStylePresetTable(int kind) {
  PlotStyleTable table;
  table.reset();
  if (kind < 0 || kind >= kPlotStylePresetKinds) return table;
  // Starts at 1, so entry 0 keeps its reset state.
  for (std::size_t aci = 1; aci <= 255; ++aci) {
    PlotStyleEntry& entry = table.entries[aci];
    entry.lineweightMm = kNewTableLineweightMm;
    if (kind == kMonochromeKind || kind == kHierarchyKind) {
      entry.useObjectColor = false;
      entry.rgb = 0x000000;
    }
    if (kind == kGrayscaleKind) entry.grayscale = true;
    // ACI 2 takes index 1, 0.18 mm; from ACI 8 on the weight set above stands.
    if (kind == kHierarchyKind && aci <= kHierarchyLineweightsMm.size())
      entry.lineweightMm = kHierarchyLineweightsMm[aci - 1];
  }
  return table;
}

std::uint32_t ctbChipColor(int flap, int chip) {
  // The fallback 0 equals the first chip's black, so callers cannot tell them apart.
  if (flap < 0 || flap >= kCtbChipFlaps || chip < 0 || chip >= kCtbChipsPerFlap) return 0;
  // Flap 2, chip 3 reads index 23, 0x008080.
  return kChipColors[static_cast<std::size_t>(flap * kCtbChipsPerFlap + chip)];
}

PlotStyleTable newPlotStyleTable() {
  // The COLOR preset is exactly that table.
  return plotStylePresetTable(0);
}

}  // namespace kv
