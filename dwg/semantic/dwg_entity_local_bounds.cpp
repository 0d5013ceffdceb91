// The local box of one staged non-INSERT entity, by staged type.
#include <cmath>
#include <numbers>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/dimension_source.h"
#include "core/dimension/dimension_geometry.h"
#include "core/store/entity_records.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_box_functions.h"

namespace kv {
namespace {

// A missing source matches no kind.
bool hasSourceKind(const DwgStagedEntity& entity, CadSourceKind kind) {
  return entity.source && entity.source->kind == kind;
}

// Takes the points as staged and leaves the box unchanged when there are no paths.
void includePaths(Aabb2& box, const DwgStagedEntity& entity) {
  for (const std::vector<Vec2>& path : entity.paths) {
    for (const Vec2& point : path)
      box.expand(point);
  }
}

// Runs the same geometry builder as the decoder, so the box follows the lines that are drawn. It
// covers the segment ends and the text anchor, and stays empty when no geometry can be built.
Aabb2 dimensionBounds(const DwgStagedEntity& entity) {
  DimensionRecord record;
  record.p1 = entity.firstPoint;
  record.p2 = entity.secondPoint;
  record.p3 = entity.thirdPoint;
  record.dimensionType = entity.dimensionKind;
  record.angle = entity.rotation;
  record.textOverride = entity.textOverride;
  record.metadata = entity.dimension;
  if (entity.source) applyDimensionSource(record, *entity.source);
  Aabb2 box;
  if (const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record)) {
    for (const auto& [from, to] : geometry->segments) {
      box.expand(from);
      box.expand(to);
    }
    box.expand(geometry->textAnchor);
  }
  return box;
}

}  // namespace

// The box is in the entity's own coordinates, before any INSERT places it. An entity that adds no
// point returns the empty box.
Aabb2 DwgSemanticStore::entityLocalBounds(const DwgStagedEntity& entity) const {
  Aabb2 box;
  switch (static_cast<DwgStagedType>(entity.type)) {
    case DwgStagedType::Line:
      box.expand(entity.firstPoint);
      box.expand(entity.secondPoint);
      break;
    case DwgStagedType::Point:
      box.expand(entity.firstPoint);
      break;
    case DwgStagedType::Circle:
      includeArcBounds(box, entity.firstPoint, entity.radius, 0.0, 2.0 * std::numbers::pi);
      break;
    case DwgStagedType::Arc: {
      const double end = raiseAngleAbove(entity.startAngle, entity.endAngle);
      // includeArcBounds takes a sweep and not an end angle. Start 6.0 and end 0.5 give about
      // 6.783 - 6.0 = 0.783; without raising the end the sweep would be -5.5 and cover the wrong
      // part of the circle.
      includeArcBounds(box, entity.firstPoint, entity.radius, entity.startAngle,
                       end - entity.startAngle);
      break;
    }
    case DwgStagedType::Polyline:
      includeBulgePolylineBounds(box, entity);
      break;
    case DwgStagedType::Text:
    case DwgStagedType::MText:
      box = textRectangleBounds(entity.firstPoint, entity.height, entity.width, entity.rotation,
                                entity.text.size());
      break;
    case DwgStagedType::Image:
      if (hasSourceKind(entity, CadSourceKind::kRay)) {
        // A ray has no finite box, so only its start point counts here; isDwgUnboundedEntity is
        // the test that tells such entities apart.
        box.expand(entity.firstPoint);
        break;
      }
      includePaths(box, entity);
      break;
    case DwgStagedType::MLine:
    case DwgStagedType::Solid:
    case DwgStagedType::Wipeout:
      includePaths(box, entity);
      break;
    case DwgStagedType::Hatch:
      // Maps each loop point by the same origin and axis vectors as decodeHatch, so the two must
      // change together.
      for (const std::vector<Vec2>& loop : entity.paths) {
        for (const Vec2& p : loop)
          box.expand(entity.firstPoint + entity.secondPoint * p.x + entity.thirdPoint * p.y);
      }
      break;
    case DwgStagedType::Dimension:
      box = dimensionBounds(entity);
      break;
    // An INSERT's box depends on its definition and comes from placedInsertCellBounds; here both
    // types give the empty box.
    case DwgStagedType::Insert:
    case DwgStagedType::Viewport:
      break;
  }
  return box;
}

}  // namespace kv
