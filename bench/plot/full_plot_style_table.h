// A plot-style table with every field of its 255 entries set apart from the defaults, so that a
// reader or converter has to carry each of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plot/plot_styles/plot_style_table.h"

namespace kv::bench {

inline PlotStyleTable fullPlotStyleTable() {
  PlotStyleTable table;
  for (std::size_t aci = 1; aci <= 255; ++aci) {
    PlotStyleEntry& entry = table.entries[aci];
    entry.useObjectColor = false;
    entry.rgb = static_cast<std::uint32_t>(aci * 0x010305u) & 0xFFFFFFu;
    entry.lineweightMm = 0.05 * static_cast<double>(aci % 20);
    entry.screening = static_cast<std::int32_t>(aci % 101);
    entry.grayscale = aci % 7 == 0;
  }
  return table;
}

}  // namespace kv::bench
