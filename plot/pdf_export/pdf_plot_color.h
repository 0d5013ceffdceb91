// The colour an entity prints in under a plot-style table, and its operands in page content.
#pragma once

#include <cstdint>
#include <string>

#include "core/store/entity_style.h"

namespace kv {

struct PlotStyleEntry;

// 0xRRGGBB. entries holds the 256 plot-style entries indexed by ACI. A white by-layer entity of
// ACI 7 prints black unless an applied plot style replaces its colour; an explicit white stays.
std::uint32_t resolvePlotColor(const EntityStyle& style, const PlotStyleEntry* entries,
                               bool applyPlotStyles);

// Appends "r g b" (each channel / 255 with four decimals) for a following RG or rg operator.
void writePdfColorOperands(std::string& out, std::uint32_t rgb);

}  // namespace kv
