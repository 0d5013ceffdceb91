/*
 * Works out the colour an entity plots in, in two stages. The paper variants first turn a
 * foreground white into black, the canvas variant skips that, and both then pass through the same
 * plot-style step. The entry for that step is found by the entity's own index or, failing that, by
 * a colour search cached per thread.
 */
#include "plot/plot_styles/plot_color.h"

#include "dxf/aci_color.h"
#include "plot/plot_styles/plot_style_table.h"

namespace kv {
namespace {

constexpr std::uint32_t kForegroundWhite = 0xFFFFFF;
constexpr std::uint8_t kForegroundAci = 7;

// A white that stands for "the colour that contrasts with the background", not white paint.
bool isForegroundWhite(const EntityStyle& style) {
  if ((style.color & 0xFFFFFF) != kForegroundWhite) return false;
  // A by-layer white may carry no index, so the resolved one is compared. Otherwise the index must
  // be 7 itself, which keeps a true-colour white with index 0 white.
  if ((style.flags & kStyleColorByLayer) != 0) return plotStyleIndexOf(style) == kForegroundAci;
  return style.plotColorIndex == kForegroundAci;
}

std::uint32_t styledColor(std::uint32_t color, const EntityStyle& style,
                          const PlotStyleEntry* entries, bool applyPlotStyles) {
  if (!plotStyleApplies(style, entries, applyPlotStyles)) return color;
  const PlotStyleEntry& entry = entries[plotStyleIndexOf(style)];
  // Screening and grayscale also act on a colour the object keeps: foreground white arrives here
  // as 0 and, at 50 percent screening, becomes 0x808080.
  if (!entry.useObjectColor) color = entry.rgb & 0xFFFFFF;
  return effectivePlotColor(color, entry.screening, entry.grayscale);
}

}  // namespace

bool plotStyleApplies(const EntityStyle& style, const PlotStyleEntry* entries,
                      bool applyPlotStyles) {
  return applyPlotStyles && entries != nullptr && (style.flags & kStyleNoPlotStyle) == 0;
}

std::uint8_t plotStyleIndexOf(const EntityStyle& style) {
  if (style.plotColorIndex != 0) return style.plotColorIndex;
  // Entities of one true colour come in runs, and every output asks for each entity's index
  // more than once: the last colour's index is kept per thread.
  thread_local std::uint32_t lastColor = 0;
  thread_local std::uint8_t lastIndex = 0;
  const std::uint32_t color = style.color & 0xFFFFFF;
  // Index 0 marks the cache as empty. Without that test a first query for black would match the
  // initial lastColor and return 0.
  if (lastIndex == 0 || color != lastColor) {
    lastIndex = nearestAci(color);
    lastColor = color;
  }
  return lastIndex;
}

std::uint32_t resolvePlotColor(const EntityStyle& style, const PlotStyleEntry* entries,
                               bool applyPlotStyles) {
  const std::uint32_t color = isForegroundWhite(style) ? 0 : style.color & 0xFFFFFF;
  return styledColor(color, style, entries, applyPlotStyles);
}

std::uint32_t resolvePlotFillColor(std::uint32_t fill, const EntityStyle& style,
                                   const PlotStyleEntry* entries, bool applyPlotStyles) {
  // Only the colour changes in the copy. An entity without an index of its own therefore gets the
  // entry nearest to the fill colour, not to its line colour.
  EntityStyle filled = style;
  filled.color = fill & 0xFFFFFF;
  return resolvePlotColor(filled, entries, applyPlotStyles);
}

std::uint32_t resolveCanvasPlotColor(const EntityStyle& style, const PlotStyleEntry* entries,
                                     bool applyPlotStyles) {
  return styledColor(style.color & 0xFFFFFF, style, entries, applyPlotStyles);
}

}  // namespace kv
