// Surfaces: solid fills as every output fills them, DWG solids and wipeouts as even-odd regions,
// face edges, raster images, outlines and pattern hatches.
#include <memory>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/hatch/hatch_segments.h"
#include "core/polygon/face_edge_mask.h"
#include "core/store/geometry_store.h"
#include "core/store/surface_fill.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "plot/plot_styles/plot_color.h"
#include "render/core/hatch_segment_cache.h"
#include "render/core/internal/entity_emission_detail.h"
#include "render/core/surface_loop_views.h"

namespace kv::render::internal {
namespace {

// Draws one stored surface through the sink, with the material's kind choosing how. emitSurface
// tests the kinds in turn and returns at the first match: a hidden wipeout gives nothing, solids,
// visible wipeouts and solid fills go out as regions, a face as edges, a raster image as its
// preview on the first loop. What remains, including a surface without a material, gets closed
// outlines and then, if it has a material and patterns are on, hatch segments. Fills go through a
// second sink built from a copied style, so the caller's sink keeps its own.
void emitRasterImage(const EntityEmission& emission, PrimitiveSink& sink) {
  const GeometryStore& store = emission.drawing.store;
  const std::shared_ptr<const CadEntitySource> source = store.cadSource(emission.id);
  if (!source || store.surfaceLoopCount(emission.id) == 0) return;
  sink.rasterImage(source->preview, store.surfaceLoopPoints(emission.id, 0));
}

void emitPatternSegments(const EntityEmission& emission, PrimitiveSink& sink,
                         const SurfaceMaterial& material) {
  const GeometryStore& store = emission.drawing.store;
  const std::uint64_t cap = emission.options ? emission.options->hatchSegmentCap : 8192;
  // The cache generates for a region grown from the view, so it needs a valid box. Otherwise, or
  // when there are no pattern lines to keep, the segments are made for this call alone.
  const bool cached = emission.hatchCache != nullptr && emission.viewBox != nullptr &&
                      emission.viewBox->isValid() && !material.patternLines.empty();
  std::vector<HatchSegment> generated;
  // Pointing at the cached list avoids copying it. The reference lasts only until the next call on
  // the cache, so the loop below must finish before another lookup.
  const std::vector<HatchSegment>* segments = &generated;
  if (cached) {
    segments = &emission.hatchCache->componentSurfaceSegments(
        emission.entityKey, store.revision, *emission.viewBox, cap, store, emission.id);
  } else {
    generated =
        hatchPatternSegments(store.surfaceLoops(emission.id), material, emission.viewBox, cap);
  }
  for (const HatchSegment& segment : *segments)
    sink.segment(segment.start, segment.end);
}

}  // namespace

// Colour, opacity and fill rule are set on a copy of the sink's style. Plot styles can change the
// colour only when the options name a plot mode; without options the material's fill colour is
// used as it is.
void fillSolidSurface(PrimitiveSink& sink, const SurfaceMaterial& material,
                      const EntityStyle& style, std::span<const std::span<const Vec2>> loops,
                      const Document& drawing, const SceneRenderOptions* options,
                      bool applyPlotStyles) {
  const SurfaceFill fill = surfaceFill(material, style);
  PrimitiveStyle fillStyle = sink.style();
  const bool onPaper = options != nullptr && options->plotMode != 0;
  fillStyle.colour = onPaper
                         ? resolvePlotFillColor(fill.color, style,
                                                drawing.plotStyles.entries.data(), applyPlotStyles)
                         : fill.color;
  fillStyle.fillOpacity = static_cast<float>(fill.opacity);
  fillStyle.nonZeroFill = fill.nonZero ? 1 : 0;
  PrimitiveSink fillSink(sink.backend(), fillStyle, sink.placement(), sink.clipStack(),
                         sink.planeStack());
  fillSink.fillRegion(loops);
}

void strokeFaceEdges(PrimitiveSink& sink, std::span<const Vec2> loop, std::uint32_t hiddenMask,
                     const StrokePattern& pattern) {
  const std::size_t n = loop.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A triangle's closing edge reads bit 3, not bit 2. With three points a mask of 8 hides the
    // edge from point 2 back to point 0, while a mask of 4 hides nothing.
    const std::size_t bit = n == 3 && i == 2 ? 3 : i;
    // Shifting a 32-bit mask by 32 or more is undefined, so edges past bit 31 skip the test and
    // are drawn.
    if (bit < 32 && ((hiddenMask >> bit) & 1u) != 0) continue;
    // The remainder joins the last point to the first; an empty loop never gets here, so it is
    // never taken by zero.
    sink.strokeSegment(loop[i], loop[(i + 1) % n], 0.0, pattern);
  }
}

void emitSurface(const EntityEmission& emission, PrimitiveSink& sink,
                 const StrokePattern& pattern) {
  const GeometryStore& store = emission.drawing.store;
  const SurfaceMaterial* material = store.surfaceHatch(emission.id);
  const std::uint8_t kind = material ? material->kind : kMaterialPlain;
  if (material != nullptr && kind == kMaterialHiddenWipeout) return;
  if (material != nullptr && (kind == kSurfaceDwgSolid || kind == kMaterialVisibleWipeout)) {
    PrimitiveStyle fillStyle = sink.style();
    if (kind == kMaterialVisibleWipeout)
      fillStyle.colour = wipeoutFillColour(emission.options, emission.drawing);
    PrimitiveSink fillSink(sink.backend(), fillStyle, emission.placement, emission.clipStack,
                           emission.planeStack);
    fillSink.fillRegion(surfaceLoopViews(store, emission.id));
    return;
  }
  if (material != nullptr && kind == kMaterialSolidFill) {
    // Stands in for an entity with no stored style, since the fill takes a reference.
    static const EntityStyle kDefaultStyle{};
    const EntityStyle* style = store.entityStyle(emission.id);
    fillSolidSurface(sink, *material, style != nullptr ? *style : kDefaultStyle,
                     surfaceLoopViews(store, emission.id), emission.drawing, emission.options,
                     emission.plotStyles);
    return;
  }
  if (material != nullptr && kind == kSurfaceFace) {
    if (store.surfaceLoopCount(emission.id) == 0) return;
    strokeFaceEdges(sink, store.surfaceLoopPoints(emission.id, 0),
                    faceInvisibleEdgeMask(store.cadSource(emission.id).get()), pattern);
    return;
  }
  if (material != nullptr && kind == kSurfaceRasterImage) {
    emitRasterImage(emission, sink);
    return;
  }
  for (const std::span<const Vec2> loop : surfaceLoopViews(store, emission.id))
    sink.strokePolyline(loop, true, pattern);
  // Missing options count as patterns on. The outlines above are stroked either way.
  const bool patterns = emission.options == nullptr || emission.options->drawHatchPatterns != 0;
  if (material != nullptr && patterns) emitPatternSegments(emission, sink, *material);
}

}  // namespace kv::render::internal
