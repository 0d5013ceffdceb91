/*
 * Turns one decoded DXF entity into stored geometry, mapped through a placement transform.
 * materializeEntity works out the style, then visits the geometry variant with a builder whose
 * overloads map the coordinates and call the matching store method. Each returned id goes through
 * the sink, which records it and attaches whatever CAD source it holds at that moment, so an
 * overload must set the source before it adds. The recorded ids also serve as the undo list if a
 * later step throws.
 */
#include <cmath>
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/cad_source/cad_entity_source.h"
#include "core/curve/bulge_polyline.h"
#include "core/hatch/hatch_families.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

// The source of a path placed by the run's placement: the placement composed with the source's.
std::shared_ptr<const CadEntitySource> placedSource(const CadEntitySource& source,
                                                    const AffineFunction2D& placement) {
  // Works on a copy, so the decoded entity's own source stays as it was and can be placed again
  // under another transform.
  auto placed = std::make_shared<CadEntitySource>(source);
  placed->placement = AffineFunction2D::compose(placement, source.placement);
  return placed;
}

// True when the columns of the linear part are equally long and perpendicular, within a relative
// 1e-9. Columns (0,2) and (-2,0) pass, with lengths 2 and 2 and dot product 0; a stretch by 2 and
// 1 fails, since the lengths differ by 1. Mirroring passes too, so callers must test for it
// separately. The bound on h rejects a transform that collapses the first axis.
bool isSimilarity(const AffineFunction2D& p) {
  const double h = std::hypot(p.m00, p.m10);
  const double j = std::hypot(p.m01, p.m11);
  const double dot = p.m00 * p.m01 + p.m10 * p.m11;
  return h > 1e-15 && std::fabs(h - j) < 1e-9 * std::max(h, j) && std::fabs(dot) < 1e-9 * h * j;
}

std::vector<Vec2> mappedPoints(const std::vector<Vec2>& points, const AffineFunction2D& p) {
  std::vector<Vec2> mapped;
  mapped.reserve(points.size());
  for (const Vec2& point : points)
    mapped.push_back(p.apply(point));
  return mapped;
}

// Any value other than kPolyline, including one the enum does not define, becomes kCurve.
EntityKind pathKind(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(EntityKind::kPolyline) ? EntityKind::kPolyline
                                                                  : EntityKind::kCurve;
}

// Visitor for a single entity. It keeps references to the sink, entity and placement, so it must
// not outlive the call that made it.
class EntityBuilder {
 public:
  EntityBuilder(const DxfImportSession& session, GeometryStore& store, DxfEntitySink& sink,
                const DecodedDxfEntity& entity, const AffineFunction2D& placement,
                EntityStyle style)
      : session_(session),
        store_(store),
        sink_(sink),
        entity_(entity),
        p_(placement),
        style_(style) {}

  // std::visit needs an overload for each alternative, so the ones that produce no stored entity
  // here get an empty body.
  void operator()(const std::monostate&) {}
  void operator()(const DxfInsertGeometry&) {}

  void operator()(const DxfLineGeometry& line) {
    Vec2 start = p_.apply(line.start);
    Vec2 end = p_.apply(line.end);
    sink_.add(store_.addLine(start, end, style_));
  }

  void operator()(const DxfPointGeometry& point) {
    Vec2 position = p_.apply(point.position);
    sink_.add(store_.addPoint(position, style_));
  }

  void operator()(const DxfTextGeometry& text) {
    // Rotation and size are read from the mapped baseline and its perpendicular, not from the
    // matrix entries, so text that is already rotated picks up the stretch along its own
    // directions.
    const Vec2 along = p_.applyLinear({std::cos(text.rotation), std::sin(text.rotation)});
    const Vec2 up = p_.applyLinear({-std::sin(text.rotation), std::cos(text.rotation)});
    const double rotation = std::atan2(along.y, along.x);
    const double upStretch = std::hypot(up.x, up.y);
    const double height = text.height * upStretch;
    // A block stretched along the baseline more than across it widens the letters.
    TextSlant slant = text.slant;
    // For unrotated text under a stretch of 2 in x and 1 in y, the height is unchanged and the
    // width factor doubles. The test avoids dividing by zero when the placement flattens the text.
    if (upStretch > 1e-18) slant.widthFactor *= std::hypot(along.x, along.y) / upStretch;
    std::string font;
    if (session_.parsed != nullptr) {
      const auto found = session_.parsed->styleFonts.find(text.style);
      if (found != session_.parsed->styleFonts.end()) font = found->second;
    }
    Vec2 position = p_.apply(text.position);
    sink_.add(store_.addText(position, text.text, height, rotation, style_, std::move(font),
                             text.isMText ? 1 : 0, text.width, text.lineSpacing, slant,
                             text.lineAlignment, text.attachmentRow));
  }

  void operator()(const DxfPathGeometry& path) {
    if (path.source) sink_.source = placedSource(*path.source, p_);
    // The richest form wins: a spline first, then bulge vertices, then plain points. Moving only
    // the control points is enough, because an affine map of a NURBS curve equals the curve of the
    // mapped control points with the same knots and weights.
    if (path.nurbs) {
      NurbsCurveData spline = *path.nurbs;
      for (Vec2& point : spline.controlPoints)
        point = p_.apply(point);
      sink_.add(store_.addNativeSpline(spline, style_));
      return;
    }
    // A bulge describes a circular arc, and only a similarity keeps circles circular. Under any
    // other placement the path's point list is used instead.
    if (!path.vertices.empty() && isSimilarity(p_)) {
      const double scale = std::hypot(p_.m00, p_.m10);
      // A negative determinant means the placement reflects, which reverses the turning direction
      // of arcs, so the bulge changes sign. Widths are lengths and take only the scale.
      const bool mirrored = p_.m00 * p_.m11 - p_.m01 * p_.m10 < 0.0;
      std::vector<PolylineVertex> vertices;
      vertices.reserve(path.vertices.size());
      for (const DxfPathVertex& vertex : path.vertices) {
        vertices.push_back({p_.apply(vertex.point), mirrored ? -vertex.bulge : vertex.bulge,
                            vertex.startWidth * scale, vertex.endWidth * scale});
      }
      sink_.add(store_.addPolyline(vertices, path.closed != 0, style_));
      return;
    }
    sink_.add(store_.addPath(mappedPoints(path.points, p_), path.closed != 0, pathKind(path.kind),
                             style_));
  }

  void operator()(const DxfMultilineGeometry& multiline) {
    for (const std::vector<Vec2>& points : multiline.paths) {
      // A path needs two points to have any extent; shorter ones are skipped and the rest each
      // become their own entity.
      if (points.size() < 2) continue;
      sink_.add(store_.addPath(mappedPoints(points, p_), multiline.closed != 0,
                               pathKind(multiline.kind), style_));
    }
  }

  void operator()(const DxfAreaGeometry& area) {
    if (area.source) sink_.source = placedSource(*area.source, p_);
    // A local copy, so the extra flag does not reach other pieces of a composite drawn by the same
    // builder.
    EntityStyle style = style_;
    if (entity_.typeName == "HATCH" || entity_.typeName == "WIPEOUT")
      style.flags |= kStyleNoObjectSnap;
    std::vector<std::vector<Vec2>> loops;
    loops.reserve(area.loops.size());
    for (const std::vector<Vec2>& loop : area.loops)
      loops.push_back(mappedPoints(loop, p_));
    SurfaceMaterial material = area.material;
    // A solid fill is filled in the colour the hatch shows: its layer's when it is by layer.
    material.color = style.color;
    // The layer test comes before the cast because a negative id would turn into a large unsigned
    // one. If the layer is not found, the style's own colour stays.
    if ((style.flags & kStyleColorByLayer) != 0 && style.layerId >= 0) {
      if (const LayerRecord* layer =
              session_.document.layers.findById(static_cast<std::uint32_t>(style.layerId)))
        material.color = layer->color;
    }
    for (HatchLineFamily& family : material.patternLines)
      family = transformHatchFamily(family, p_);
    for (auto& [a, b] : material.segments) {
      a = p_.apply(a);
      b = p_.apply(b);
    }
    sink_.add(store_.addSurface(loops, style, std::move(material)));
  }

  void operator()(const DxfDimensionGeometry& dimension) {
    Vec2 first = p_.apply(dimension.firstPoint);
    Vec2 second = p_.apply(dimension.secondPoint);
    Vec2 location = p_.apply(dimension.locationPoint);
    sink_.add(store_.addDimension(first, second, location, style_, dimension.subtype,
                                  dimension.rotation, dimension.styleName, dimension.textOverride,
                                  dimension.metadata));
  }

  // An XLINE is two rays from its base, made one after the other so that a save finds the pair.
  void operator()(const DxfRayGeometry& ray) {
    addRay(ray.base, ray.direction, ray.bothWays ? RayRole::kXlineAlong : RayRole::kRay);
    if (ray.bothWays) addRay(ray.base, ray.direction * -1.0, RayRole::kXlineAgainst);
  }

  // Each piece becomes the entity its own kind makes, in the record's style.
  void operator()(const DxfCompositeGeometry& composite) {
    for (const DxfCompositePiece& piece : composite.pieces)
      std::visit(*this, piece);
  }

 private:
  // The store line is the ray's base and direction; its source keeps them with their heights.
  void addRay(Vec3 base, Vec3 direction, RayRole role) {
    // Replaces the sink's source before the add, so the two halves of an XLINE each carry their
    // own role.
    sink_.source = placedSource(*makeRaySource(base, direction, role), p_);
    Vec2 start = p_.apply({base.x, base.y});
    // The second point stored is a direction, not an end point, so it goes through applyLinear and
    // not apply.
    Vec2 along = p_.applyLinear({direction.x, direction.y});
    sink_.add(store_.addLine(start, along, style_));
  }

  const DxfImportSession& session_;
  GeometryStore& store_;
  DxfEntitySink& sink_;
  const DecodedDxfEntity& entity_;
  const AffineFunction2D& p_;
  EntityStyle style_;
};

}  // namespace

// An id of 0 means nothing was stored; it is neither returned nor erased on failure.
void DxfEntitySink::add(std::uint64_t id) {
  if (id == 0) return;
  ids.push_back(id);
  if (source && store != nullptr) store->setCadSource(id, source);
}

// Returns the ids in the order they were made, or an empty list when the entity holds no geometry.
// On an exception the store loses what this call had added and the exception goes on to the
// caller.
std::vector<std::uint64_t> DxfImportSession::materializeEntity(GeometryStore& store,
                                                               const DecodedDxfEntity& entity,
                                                               const AffineFunction2D& placement,
                                                               bool blockComponent) const {
  if (entity.status != DecodedDxfStatus::kGeometry) return {};
  EntityStyle style = entityStyleFor(entity.properties);
  if (blockComponent) style.flags |= kStyleNotShownAlone;
  DxfEntitySink sink;
  sink.store = &store;
  try {
    std::visit(EntityBuilder(*this, store, sink, entity, placement, style), entity.geometry);
  } catch (...) {
    for (const std::uint64_t id : sink.ids)
      store.eraseEntity(id);
    throw;
  }
  // The explicit move matters: a member of a local object is not moved implicitly on return, so
  // the vector would be copied.
  return std::move(sink.ids);
}

}  // namespace kv
