// The whole-table presets of the plot-style editor, its colour chips and its common lineweights.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "plot/plot_styles/plot_style_table.h"

namespace kv {

// The preset list's texts; index 0 keeps the table, index k > 0 is preset kind k - 1.
inline constexpr std::array<std::string_view, 5> kPlotStylePresetNames{
    "CURRENT TABLE", "COLOR", "MONOCHROME", "GRAYSCALE", "TECHNICAL HIERARCHY"};
inline constexpr int kPlotStylePresetKinds = 4;

// A new table (default entries, empty name, not enabled) set for ACI 1..255 by the kind: 0 object
// colour, 1 black, 2 object colour in grayscale, all at 0.25 mm; 3 black with 0.50, 0.18, 0.25,
// 0.13, 0.35, 0.70 and 0.25 mm for ACI 1 to 7 and 0.25 mm for the rest. Other kinds give the
// default entries alone.
PlotStyleTable plotStylePresetTable(int kind);

// The colour chips: four flaps of ten, 0xRRGGBB.
inline constexpr int kCtbChipFlaps = 4;
inline constexpr int kCtbChipsPerFlap = 10;
std::uint32_t ctbChipColor(int flap, int chip);

// The common plot weights in millimetres, in button order.
inline constexpr std::array<double, 8> kCommonLineweightsMm{0.09, 0.13, 0.18, 0.25,
                                                            0.35, 0.50, 0.70, 1.00};

// The lineweight of every entry of a new table.
inline constexpr double kNewTableLineweightMm = 0.25;

// The table CTBCREATE starts from: default entries at 0.25 mm for ACI 1..255.
PlotStyleTable newPlotStyleTable();

}  // namespace kv
