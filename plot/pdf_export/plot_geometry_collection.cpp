/*
 * Fills a store with the entities that plot and measures their extents. The document is flattened
 * first; each entity then gets its style resolved against its layer, is added anew to the output
 * store, and has its CAD source and handle attached under the new id. Entities on layers that are
 * off, frozen or not plottable drop out on the way.
 */
#include "plot/pdf_export/plot_geometry_collection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "document/document.h"
#include "document/flatten_document.h"
#include "text/linetypes/builtin_linetypes.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv {
namespace {

// The style with what the entity takes from its layer; none when the layer does not plot.
std::optional<EntityStyle> plottedStyle(EntityStyle style, const LayerTable& layers) {
  // An entity without a layer does not plot, nor does one whose layer is not in the table. This
  // test must precede the cast to unsigned.
  if (style.layerId < 0) return std::nullopt;
  const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(style.layerId));
  if (!layer || !layer->isOn || layer->isFrozen || !layer->isPlottable) return std::nullopt;
  style = render::withShownColor(style, layer);
  if ((style.flags & kStyleLinetypeByLayer) != 0) {
    // A custom name stays by layer and is resolved when the page is written.
    if (const std::optional<std::uint16_t> code = linetypeCodeByName(layer->linetype)) {
      // The code and the flag change together: with the flag still set, the linetype would count
      // as the layer's and not the entity's.
      style.linetypeCode = static_cast<std::int16_t>(*code);
      style.flags = static_cast<std::uint16_t>(style.flags & ~kStyleLinetypeByLayer);
    }
  }
  return style;
}

// Re-adds one flattened entity to the plot store; 0 for kinds that do not plot.
std::uint64_t copyEntity(GeometryStore& source, std::uint64_t id, const EntityStyle& style,
                         GeometryStore& out) {
  switch (static_cast<EntityKind>(source.entityKind(id))) {
    case EntityKind::kLine: {
      LineRecord line = *source.findLine(id);
      return out.addLine(line.a, line.b, style);
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* path = source.pathRecord(id);
      // A path without vertex records is copied by its points and keeps its kind. One with
      // vertices goes through addPolyline, since they carry the widths the page writer looks for.
      if (path->vertices.empty()) {
        const std::vector<Vec2> points = source.copyPathPoints(id);
        return out.addPath(points, path->closed != 0, path->kind, style);
      }
      return out.addPolyline(path->vertices, path->closed != 0, style);
    }
    case EntityKind::kSurface: {
      const std::optional<SurfaceMaterial> material = source.findSurfaceHatch(id);
      return out.addSurface(source.surfaceLoops(id), style, material.value_or(SurfaceMaterial{}));
    }
    case EntityKind::kPoint: {
      PointRecord point = *source.findPoint(id);
      return out.addPoint(point.position, style);
    }
    case EntityKind::kDimension: {
      // The record is a local copy, so its strings can be moved on without changing the flattened
      // store.
      DimensionRecord d = *source.findDimension(id);
      return out.addDimension(d.p1, d.p2, d.p3, style, d.dimensionType, d.angle,
                              std::move(d.styleName), std::move(d.textOverride),
                              std::move(d.metadata));
    }
    case EntityKind::kText: {
      TextRecord t = *source.findText(id);
      return out.addText(t.position, std::move(t.text), t.height, t.rotation, style,
                         std::move(t.font), t.isMText, t.boxWidth, t.lineSpacing, t.slant,
                         t.lineAlignment);
    }
    default:
      return 0;  // the legacy hatch and anything unknown never plot
  }
}

}  // namespace

void collectPlotGeometry(GeometryStore& out, const Document& document) {
  GeometryStore flattened = flattenDocument(document);
  // Whatever the caller's store held before is dropped.
  out = GeometryStore();
  // The ids are copied first, so the loop does not walk a view into a store that is handed on as
  // mutable.
  const std::vector<std::uint64_t> ids(flattened.entityIds().begin(), flattened.entityIds().end());
  for (const std::uint64_t id : ids) {
    const std::optional<EntityStyle> style =
        plottedStyle(flattened.entityStyleOrDefault(id), document.layers);
    if (!style) continue;
    const std::uint64_t copy = copyEntity(flattened, id, *style, out);
    // With id 0 nothing was added, so there is no entity to attach a source or handle to.
    if (copy == 0) continue;
    // The page writer needs the source later, for the hidden edges of faces and the preview of OLE
    // frames.
    if (std::shared_ptr<const CadEntitySource> source = flattened.cadSource(id)) {
      out.setCadSource(copy, std::move(source));
    }
    out.setEntityHandle(copy, flattened.entityHandle(id));
  }
}

Aabb2 plotDrawingExtents(GeometryStore& plotStore) {
  // Starts as a default box, which is what a store without entities returns.
  Aabb2 extents;
  for (const std::uint64_t id : plotStore.entityIds()) {
    Aabb2 box;
    const std::optional<LineRecord> line =
        plotStore.entityKind(id) == static_cast<std::uint8_t>(EntityKind::kLine)
            ? plotStore.findLine(id)
            : std::nullopt;
    if (line && line->isRay) {
      box.expand(line->a);  // a ray's reach would swamp the drawing
    } else {
      box = plotStore.entityBounds(id);
    }
    extents.include(box);
  }
  return extents;
}

}  // namespace kv
