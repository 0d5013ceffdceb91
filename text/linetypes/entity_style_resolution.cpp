// Resolving an entity's stored style against its layer and the drawing's plot-style table.
#include "text/linetypes/entity_style_resolution.h"

#include <algorithm>
#include <cmath>

#include "core/layers/layer_table.h"
#include "dxf/aci_color.h"
#include "plot/plot_styles/plot_color.h"
#include "plot/plot_styles/plot_style_table.h"
#include "text/linetypes/linetype_registry.h"

namespace kv::render {
namespace {

// Pixels per millimetre at 96 DPI (96 / 25.4).
constexpr double kPixelsPerMm = 3.7795275590551185;
// The colour index that draws in the colour contrasting with the background.
constexpr std::uint8_t kForegroundColorIndex = 7;
// Lineweights are given in hundredths of a millimetre.
constexpr double kHundredthsPerMm = 100.0;

// Scales this small or smaller would collapse every pattern; they count as unset.
double usableScale(float value) {
  // The finite test is needed because infinity would pass the comparison. Zero, negative and NaN
  // scales also come out as 1.
  return std::isfinite(value) && value > 1e-12f ? static_cast<double>(value) : 1.0;
}

// objectLinetype falls back on this, so its promise never to return null rests on code 0 being
// found.
const LinetypeDefinition* continuous() {
  return linetypeByCode(0);
}

}  // namespace

const LinetypeDefinition* objectLinetype(const EntityStyle& style, const LayerRecord* layer) {
  const LinetypeDefinition* linetype = nullptr;
  if ((style.flags & kStyleLinetypeByLayer) == 0) {
    linetype = linetypeByCode(style.linetypeCode);
  } else if (layer != nullptr) {
    linetype = resolveLinetype(layer->linetype);
  }
  // Catches a null from either lookup as well as a by-layer entity whose layer was not found.
  return linetype != nullptr ? linetype : continuous();
}

EntityStyle withShownColor(const EntityStyle& style, const LayerRecord* layer) {
  EntityStyle shown = style;
  // By block is tested first, so it wins when both flags are set. Clearing both flags makes the
  // colour the style's own, and a second call returns it unchanged.
  if ((style.flags & kStyleColorByBlock) != 0) {
    shown.color = 0xFFFFFF;
    shown.plotColorIndex = kForegroundColorIndex;
    shown.flags =
        static_cast<std::uint16_t>(shown.flags & ~(kStyleColorByBlock | kStyleColorByLayer));
  } else if ((style.flags & kStyleColorByLayer) != 0 && layer != nullptr) {
    // Only the RGB value is taken over; the by-layer flag and the plot colour index stay. Without
    // a layer record the stored colour remains.
    shown.color = layer->color;
  }
  return shown;
}

EntityStyle dimensionPartStyle(const EntityStyle& dimension, std::int32_t colorIndex,
                               const LayerTable& layers) {
  constexpr std::int32_t kByLayerIndex = 256;
  EntityStyle part = dimension;
  // Index 1, for example, stores aciToRgb(1) and plot index 1. With both flags cleared,
  // withShownColor then returns that colour untouched.
  if (colorIndex >= 1 && colorIndex < kByLayerIndex) {
    part.color = aciToRgb(colorIndex);
    part.plotColorIndex = static_cast<std::uint8_t>(colorIndex);
    part.flags =
        static_cast<std::uint16_t>(part.flags & ~(kStyleColorByBlock | kStyleColorByLayer));
  } else if (colorIndex == kByLayerIndex) {
    part.plotColorIndex = 0;
    // The by-block flag has to go, since withShownColor tests it before the by-layer flag.
    part.flags =
        static_cast<std::uint16_t>((part.flags & ~kStyleColorByBlock) | kStyleColorByLayer);
  }
  return withShownColor(part, layers.findById(static_cast<std::uint32_t>(part.layerId)));
}

const LinetypeDefinition* plotStyleLinetype(const PlotStyleEntry& entry) {
  // A negative code wraps to a huge unsigned number, so one comparison turns away both ends: -1
  // becomes 4294967295 and gives null.
  const auto code = static_cast<std::uint32_t>(entry.linetype);
  return code <= kMaxPlotStyleLinetypeCode ? linetypeByPlotStyleCode(code) : nullptr;
}

ResolvedEntityStyle resolveEntityStyle(const EntityStyle& style, const LayerTable& layers,
                                       const PlotStyleEntry* entries, bool applyPlotStyle,
                                       double globalLinetypeScale, StyleMedium medium) {
  ResolvedEntityStyle resolved;
  // Negative layer ids wrap to ids far above any real layer and find nothing.
  const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(style.layerId));
  resolved.style = withShownColor(style, layer);
  resolved.rgb = medium == StyleMedium::kPaper
                     ? resolvePlotColor(resolved.style, entries, applyPlotStyle)
                     : resolveCanvasPlotColor(resolved.style, entries, applyPlotStyle);

  resolved.linetype = objectLinetype(style, layer);

  // The two scales multiply, each falling back to 1 on its own: an entity scale of 0.5 under a
  // global 2 gives 1, and an unset entity scale gives 2.
  const double global =
      std::isfinite(globalLinetypeScale) && globalLinetypeScale > 1e-12 ? globalLinetypeScale : 1.0;
  resolved.linetypeScale = usableScale(style.linetypeScale) * global;

  // Must stay ahead of the indexing of entries below. Returning here leaves the plot fields at
  // their defaults.
  if (!plotStyleApplies(style, entries, applyPlotStyle)) return resolved;

  // The index comes from the style after withShownColor, so the entry matches the colour shown,
  // not the one stored.
  const PlotStyleEntry& entry = entries[plotStyleIndexOf(resolved.style)];
  resolved.plotStyleApplied = true;
  resolved.plotLineweightMm = plottedLineweightMm(entry, style, layer);
  resolved.plotLinetypeCode = entry.linetype;
  resolved.screening = entry.screening;
  resolved.grayscale = entry.grayscale ? 1 : 0;
  resolved.dithering = entry.dithering ? 1 : 0;
  resolved.endStyle = entry.endStyle;
  resolved.joinStyle = entry.joinStyle;
  resolved.fillStyle = entry.fillStyle;

  // A null here keeps the object's linetype resolved above.
  if (const LinetypeDefinition* plotted = plotStyleLinetype(entry)) {
    resolved.linetype = plotted;
    resolved.linetypeFromPlotStyle = true;
  }
  return resolved;
}

double objectLineweightMm(const EntityStyle& style, const LayerRecord* layer) {
  std::int16_t weight = dxfLineweight(style);
  if (weight == kLineweightByLayer && layer != nullptr) weight = layer->sourceLineweight;
  // Hundredths become millimetres, so 25 gives 0.25. A layer weight outside the range also ends as
  // 0.
  return weight > 0 && weight <= kMaxLineweight ? weight / kHundredthsPerMm : 0.0;
}

double plottedLineweightMm(const PlotStyleEntry& entry, const EntityStyle& style,
                           const LayerRecord* layer) {
  if (std::isfinite(entry.lineweightMm) && entry.lineweightMm > 0.0) return entry.lineweightMm;
  return objectLineweightMm(style, layer);
}

float lineWeightPixels(double lineweightMm, float minimumPixels) {
  if (!std::isfinite(lineweightMm) || !(lineweightMm > 1e-12)) return std::max(minimumPixels, 0.0f);
  // At 0.25 mm the width is about 0.94 pixels, which a minimum of 1 raises to 1.
  return std::max(static_cast<float>(lineweightMm * kPixelsPerMm), minimumPixels);
}

}  // namespace kv::render
