/*
 * Works out the colour an entity prints in, with the plot style entry of its ACI replacing,
 * screening or greying it as that entry says, and formats a colour as PDF operands.
 */
#include "plot/pdf_export/pdf_plot_color.h"

#include "plot/pdf/internal/pdf_numbers.h"
#include "plot/plot_styles/plot_style_table.h"

namespace kv {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint8_t kWhiteAci = 7;

}  // namespace

std::uint32_t resolvePlotColor(const EntityStyle& style, const PlotStyleEntry* entries,
                               bool applyPlotStyles) {
  std::uint32_t color = style.color & 0xFFFFFF;
  // A stored index of 0 is taken as none, and the ACI nearest to the colour picks the entry.
  const std::uint8_t aci = style.plotColorIndex != 0 ? style.plotColorIndex : nearestAci(color);
  const PlotStyleEntry& entry = entries[aci];
  // White on a dark screen is the ink colour on paper, unless the entity asked for white.
  if (color == kWhite && (style.flags & kStyleColorByLayer) != 0 && aci == kWhiteAci &&
      (!applyPlotStyles || entry.useObjectColor)) {
    color = 0;
  }
  if (!applyPlotStyles || (style.flags & kStyleNoPlotStyle) != 0) return color;
  if (!entry.useObjectColor) color = entry.rgb & 0xFFFFFF;
  return effectivePlotColor(color, entry.screening, entry.grayscale);
}

void writePdfColorOperands(std::string& out, std::uint32_t rgb) {
  // 0xFF8000 gives 1.0000 0.5020 0.0000.
  internal::appendPdfFixed(out, ((rgb >> 16) & 0xFF) / 255.0, 4);
  out += ' ';
  internal::appendPdfFixed(out, ((rgb >> 8) & 0xFF) / 255.0, 4);
  out += ' ';
  internal::appendPdfFixed(out, (rgb & 0xFF) / 255.0, 4);
}

}  // namespace kv
