// The colour rule every plotted output shares: an entity's colour under the drawing's plot-style
// table, on the white paper of a print or PDF page, or on the dark canvas.
#pragma once

#include <cstdint>

#include "core/store/entity_style.h"

namespace kv {

struct PlotStyleEntry;

// Whether the drawing's plot styles apply to the entity: they are given (entries, the 256 entries
// indexed by ACI, is not null), they are applied, and the entity does not opt out of them.
bool plotStyleApplies(const EntityStyle& style, const PlotStyleEntry* entries,
                      bool applyPlotStyles);

// The ACI whose plot-style entry applies: the style's own, else the one nearest its colour.
std::uint8_t plotStyleIndexOf(const EntityStyle& style);

// 0xRRGGBB as printed on white paper. style.color is the colour the entity shows, its layer's
// when the colour is by layer (the flag stays set). entries holds the 256 plot-style entries
// indexed by ACI; when it is null or applyPlotStyles is false no plot style applies.
//
// The white of ACI 7 (by layer, or an explicit ACI 7) is the foreground colour: it prints
// black unless an applied plot style gives it a colour of its own. A true-colour white stays
// white paint.
std::uint32_t resolvePlotColor(const EntityStyle& style, const PlotStyleEntry* entries,
                               bool applyPlotStyles);

// The colour a fill of colour fill prints in: the entity's paper rule and plot style applied to
// the fill's own colour, so the solid fill of a white-by-layer hatch prints black like its lines.
std::uint32_t resolvePlotFillColor(std::uint32_t fill, const EntityStyle& style,
                                   const PlotStyleEntry* entries, bool applyPlotStyles);

// The same without the paper: what the canvas shows of a drawing plotted with its styles.
std::uint32_t resolveCanvasPlotColor(const EntityStyle& style, const PlotStyleEntry* entries,
                                     bool applyPlotStyles);

}  // namespace kv
