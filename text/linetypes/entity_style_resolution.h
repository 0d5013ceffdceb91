// The drawing style of one entity: colour by layer or plot style, linetype by code, layer name or
// plot style, linetype scale, lineweight by plot style, entity or layer, and plot attributes; and
// pen widths from lineweights.
#pragma once

#include <cstdint>

#include "core/store/entity_style.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv {

class LayerTable;
struct LayerRecord;
struct PlotStyleEntry;

namespace render {

// The linetype of an entity's own style: its own by code, else its layer's when it is by layer,
// else continuous; never null.
const LinetypeDefinition* objectLinetype(const EntityStyle& style, const LayerRecord* layer);

// style with the colour it shows of its own: its layer's when it is by layer, and the foreground
// colour 7 (black on paper, white on the canvas) when it is by block with no insert above it to
// take one from, which a by-block colour still set means.
EntityStyle withShownColor(const EntityStyle& style, const LayerRecord* layer);

// The style a part of a dimension the program draws (its dimension lines and arrowheads, its
// extension lines, its text) shows, with its colour as withShownColor gives it, from the colour
// index the dimension style gives the part: 1 to 255 is the part's own colour of that index, 256
// the dimension layer's, and any other (0, by block, or unset) the dimension's own.
EntityStyle dimensionPartStyle(const EntityStyle& dimension, std::int32_t colorIndex,
                               const LayerTable& layers);

// The linetype a plot-style entry draws lines with, or null where it keeps the object's.
const LinetypeDefinition* plotStyleLinetype(const PlotStyleEntry& entry);

// The plot fields start at the defaults of a plot-style entry.
struct ResolvedEntityStyle {
  EntityStyle style;  // the entity's style with the colour withShownColor gives it
  std::uint32_t rgb = 0xFFFFFF;
  double plotLineweightMm = 0.0;
  const LinetypeDefinition* linetype = nullptr;  // never null after resolution
  double linetypeScale = 1.0;
  bool plotStyleApplied = false;
  bool linetypeFromPlotStyle = false;
  std::int32_t plotLinetypeCode = 31;
  std::int32_t screening = 100;
  std::uint8_t grayscale = 0;
  std::uint8_t dithering = 1;
  std::int32_t endStyle = 4;
  std::int32_t joinStyle = 5;
  std::int32_t fillStyle = 73;
};

// Where the resolved colour is shown: white paper turns the foreground white into black ink.
enum class StyleMedium : std::uint8_t { kCanvas, kPaper };

// entries holds the 256 plot-style entries indexed by ACI; it is read only when applyPlotStyle
// is true. Allocates nothing unless the linetype comes from the layer.
ResolvedEntityStyle resolveEntityStyle(const EntityStyle& style, const LayerTable& layers,
                                       const PlotStyleEntry* entries, bool applyPlotStyle,
                                       double globalLinetypeScale,
                                       StyleMedium medium = StyleMedium::kCanvas);

// The lineweight in millimetres of an entity's own style: its own weight, else its layer's when
// it is by layer; 0, the thinnest line, for the default weight and for a weight by block that no
// insert gave a value.
double objectLineweightMm(const EntityStyle& style, const LayerRecord* layer);

// The lineweight a plot style lets an entity's lines take: the entry's own, else the object's.
double plottedLineweightMm(const PlotStyleEntry& entry, const EntityStyle& style,
                           const LayerRecord* layer);

// The pen width in pixels at 96 DPI, never below minimumPixels; a lineweight that is not finite
// or not positive gives max(minimumPixels, 0).
float lineWeightPixels(double lineweightMm, float minimumPixels);

}  // namespace render
}  // namespace kv
