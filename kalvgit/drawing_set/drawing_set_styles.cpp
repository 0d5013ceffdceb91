// The plot-style tables of the batch's four styles.
#include "kalvgit/drawing_set/drawing_set.h"
#include "plot/plot_styles/plot_style_table.h"

namespace kv::drawing_binder {
namespace {

// Pen widths of the first seven ACI colours; the rest plot at 0.25 mm.
double technicalLineweightMm(std::size_t aci) {
  // Colours 3 and 7 have no case because their width equals the default. The charcoal style uses
  // these widths too.
  switch (aci) {
    case 1:
      return 0.50;
    case 2:
      return 0.18;
    case 4:
      return 0.13;
    case 5:
      return 0.35;
    case 6:
      return 0.70;
    default:
      return 0.25;
  }
}

// Colours without a case, 5 and 6 among them, share the default shade.
std::uint32_t charcoalRgb(std::size_t aci) {
  switch (aci) {
    case 1:
    case 7:
      return 0x24384F;
    case 2:
      return 0x9F8061;
    case 3:
    case 4:
      return 0x437E91;
    default:
      return 0x566579;
  }
}

}  // namespace

std::string_view styleName(Style style) {
  switch (style) {
    case Style::Monochrome:
      return "Monochrome";
    case Style::Technical:
      return "Technical";
    case Style::Charcoal:
      return "Charcoal";
    // Covers Style::Color and any value outside the enum, matching the default branch of
    // buildStyleTable.
    default:
      return "Color";
  }
}

void buildStyleTable(PlotStyleTable& table, Style style) {
  // Clears what an earlier style left behind; the colour style relies on this, since it sets only
  // the width and keeps the default colour handling.
  table.reset();
  // Starts at 1, so entry 0 keeps its reset value.
  for (std::size_t aci = 1; aci < kPlotStyleEntryCount; ++aci) {
    PlotStyleEntry& entry = table.entries[aci];
    switch (style) {
      case Style::Monochrome:
        entry.useObjectColor = false;
        entry.rgb = 0x000000;
        entry.lineweightMm = 0.25;
        break;
      case Style::Technical:
        entry.useObjectColor = false;
        entry.rgb = 0x000000;
        entry.lineweightMm = technicalLineweightMm(aci);
        break;
      case Style::Charcoal:
        entry.useObjectColor = false;
        // Charcoal differs from Technical only in colour: entry 1 becomes 0x24384F at 0.50 mm,
        // where Technical gives black at the same width.
        entry.rgb = charcoalRgb(aci);
        entry.lineweightMm = technicalLineweightMm(aci);
        break;
      default:
        entry.lineweightMm = 0.25;
        break;
    }
  }
}

}  // namespace kv::drawing_binder
