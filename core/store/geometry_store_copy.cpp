// Transformed copies of stored entities: with and without their CAD sources, and the plain
// record copy that ARRAY makes.
#include "core/store/geometry_store.h"

#include <cmath>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/cad_source/cad_entity_source.h"
#include "core/hatch/hatch_families.h"
#include "core/store/internal/record_access.h"

namespace kv {
namespace {

using internal::applyMatrixLinear;
using internal::kMinDimensionDirectionSquared;
using internal::kMinRayDirectionSquared;
using internal::rangeInside;

// Whether a path copy carries native spline data or becomes a curve through its points.
enum class SplineCopy { kKeep, kDrop };

// A ray keeps its direction in b, so only the linear part of m applies and a translation has no
// effect. A matrix that scales x by 0 turns the direction (1, 0) into (0, 0), and the answer is
// false.
bool rayDirectionSurvives(const LineRecord& line, const Matrix3& m) {
  return lengthSquared(applyMatrixLinear(m, line.b)) > kMinRayDirectionSquared;
}

// The source's placement with the matrix applied after it.
std::shared_ptr<CadEntitySource> placedSource(const CadEntitySource& source, const Matrix3& m) {
  // The stored source is held as const and may be shared, so the new placement goes into a fresh
  // copy and the original entity keeps its own.
  auto placed = std::make_shared<CadEntitySource>(source);
  // The order matters: with a source placement that shifts by (5, 0) and an m that scales by 2,
  // the point (1, 0) goes to (6, 0) and then (12, 0). The other way round it would land on (7, 0).
  placed->placement = AffineFunction2D::compose(AffineFunction2D::fromMatrix3(m), source.placement);
  return placed;
}

// Tries the richest form first: native spline, then polyline vertices, then the bare arena points.
// Returns the new id, or 0 when the path's point range does not lie inside the arena.
std::uint64_t copyPath(GeometryStore& store, const PathRecord& path, const EntityStyle& style,
                       const Matrix3& m, SplineCopy splineCopy) {
  // An affine map of a NURBS curve is the same map of its control points, with knots and weights
  // unchanged, so nothing needs refitting. With kDrop the path falls through to the branches
  // below.
  if (path.spline && splineCopy == SplineCopy::kKeep) {
    NurbsCurveData spline = *path.spline;
    for (Vec2& p : spline.controlPoints)
      p = m.apply(p);
    return store.addNativeSpline(spline, style);
  }
  if (!path.vertices.empty()) {
    // Bulges and widths survive only a similarity, which the in-place transform decides.
    const std::vector<PolylineVertex> vertices = path.vertices;
    // The polyline is added untransformed and then moved in place, so transformEntity can drop the
    // vertices if m would distort their bulges. The new id has no CAD source yet, so only the
    // record is transformed.
    const std::uint64_t id = store.addPolyline(vertices, path.closed != 0, style);
    store.transformEntity(id, m);
    return id;
  }
  // offset and count are checked before the iterators below are formed, since a range past the
  // arena's end would be undefined behaviour.
  if (!rangeInside(path.pointOffset, path.pointCount, store.pointArena.size())) return 0;
  // The points are copied out because addPath adds to the store they come from; a view into the
  // arena could dangle once it grows.
  std::vector<Vec2> points(store.pointArena.begin() + path.pointOffset,
                           store.pointArena.begin() + path.pointOffset + path.pointCount);
  for (Vec2& p : points)
    p = m.apply(p);
  return store.addPath(points, path.closed != 0, path.kind, style);
}

// Gathers every loop in local vectors before the single addSurface call, so a bad range found in a
// later loop returns 0 with the store untouched. A surface without loops also gives 0.
std::uint64_t copySurface(GeometryStore& store, const SurfaceRecord& surface,
                          const EntityStyle& style, const Matrix3& m) {
  if (surface.loopCount == 0 ||
      !rangeInside(surface.loopOffset, surface.loopCount, store.loopArena.size())) {
    return 0;
  }
  std::vector<std::vector<Vec2>> loops;
  loops.reserve(surface.loopCount);
  for (std::uint32_t l = 0; l < surface.loopCount; ++l) {
    // This reference into loopArena stays valid because nothing is added to the store until all
    // loops have been read.
    const SurfaceLoopRef& loop = store.loopArena[surface.loopOffset + l];
    if (!rangeInside(loop.pointOffset, loop.pointCount, store.pointArena.size())) return 0;
    std::vector<Vec2>& points = loops.emplace_back();
    points.reserve(loop.pointCount);
    for (std::uint32_t i = 0; i < loop.pointCount; ++i) {
      points.push_back(m.apply(store.pointArena[loop.pointOffset + i]));
    }
  }
  // Pattern lines and segments carry drawing coordinates of their own, so they must follow the
  // same matrix as the loops or the hatch would part from its outline.
  SurfaceMaterial material = surface.material;
  const AffineFunction2D map = AffineFunction2D::fromMatrix3(m);
  for (HatchLineFamily& family : material.patternLines)
    family = transformHatchFamily(family, map);
  for (auto& [start, end] : material.segments) {
    start = m.apply(start);
    end = m.apply(end);
  }
  return store.addSurface(loops, style, std::move(material));
}

}  // namespace

// Copies the record and its style but not its CAD source, which duplicateTransformed adds. Returns
// 0 when the id is unknown or the record cannot be copied under m.
std::uint64_t GeometryStore::addTransformedCopy(std::uint64_t id, const Matrix3& m) {
  const EntityStyle* found = entityStyle(id);
  // The style is taken by value because the pointer leads into a record list, which an adder may
  // reallocate. An unknown id gets a default style here, but no record is visited and the result
  // stays 0.
  const EntityStyle style = found ? *found : EntityStyle{};
  // The record is copied first: the adders below may grow the arena it lives in.
  std::uint64_t result = 0;
  internal::visitRecord(*this, id, [&](const auto& live) {
    using Record = std::decay_t<decltype(live)>;
    // Each branch reads this copy, never live, once an adder has run.
    const Record record = live;
    if constexpr (std::is_same_v<Record, LineRecord>) {
      Vec2 a = m.apply(record.a);
      Vec2 b = m.apply(record.b);
      result = addLine(a, b, style);
    } else if constexpr (std::is_same_v<Record, PathRecord>) {
      result = copyPath(*this, record, style, m, SplineCopy::kKeep);
    } else if constexpr (std::is_same_v<Record, SurfaceRecord>) {
      result = copySurface(*this, record, style, m);
    } else if constexpr (std::is_same_v<Record, PointRecord>) {
      Vec2 position = m.apply(record.position);
      result = addPoint(position, style);
    } else if constexpr (std::is_same_v<Record, DimensionRecord>) {
      double angle = record.angle;
      // Only a rotated dimension has its angle turned: the angle becomes a unit vector, goes
      // through the linear part and comes back through atan2. Under a quarter turn, 0 becomes (0,
      // 1) and then pi/2. Other types keep their angle.
      if (record.dimensionType == kDimensionRotated) {
        const Vec2 d = applyMatrixLinear(m, {std::cos(angle), std::sin(angle)});
        // Leaves result at 0 when the matrix flattens the direction. The negated comparison also
        // catches NaN, which a plain "less than" would let through.
        if (!(lengthSquared(d) > kMinDimensionDirectionSquared)) return;
        angle = std::atan2(d.y, d.x);
      }
      Vec2 p1 = m.apply(record.p1);
      Vec2 p2 = m.apply(record.p2);
      Vec2 p3 = m.apply(record.p3);
      result = addDimension(p1, p2, p3, style, record.dimensionType, angle, record.styleName,
                            record.textOverride, record.metadata);
    } else if constexpr (std::is_same_v<Record, TextRecord>) {
      // The text is changed by the same TextRecord::transform that transformEntity uses, on a
      // local copy whose strings can then be moved into the new record.
      TextRecord moved = record;
      moved.transform(m);
      result = addText(moved.position, std::move(moved.text), moved.height, moved.rotation, style,
                       std::move(moved.font), moved.isMText, moved.boxWidth, moved.lineSpacing,
                       moved.slant, moved.lineAlignment, moved.attachmentRow);
    }
  });
  return result;
}

std::uint64_t GeometryStore::duplicateTransformed(std::uint64_t id, const Matrix3& m) {
  const std::optional<LineRecord> line = findLine(id);
  // Checked before anything is added, because addTransformedCopy does not test ray directions
  // itself. A refused ray thus leaves no copy behind.
  if (line && line->isRay && !rayDirectionSurvives(*line, m)) return 0;
  const std::uint64_t copy = addTransformedCopy(id, m);
  if (copy == 0) return 0;
  // An entity without a CAD source gets a copy without one; otherwise the copy receives its own
  // source, placed by m.
  if (const std::shared_ptr<const CadEntitySource> old = cadSource(id)) {
    setCadSource(copy, placedSource(*old, m));
  }
  return copy;
}

// Unlike duplicateTransformed, this attaches a CAD source only to rays, and splines become curves
// through their stored points. Texts take only their position through the matrix. Returns 0 when
// nothing was copied.
std::uint64_t GeometryStore::copyRecordTransformed(std::uint64_t id, const Matrix3& m) {
  const EntityStyle* found = entityStyle(id);
  const EntityStyle style = found ? *found : EntityStyle{};
  // Holding the shared pointer keeps the source alive while the store is being changed below.
  const std::shared_ptr<const CadEntitySource> source = cadSource(id);
  // The record is copied first: the adders below may grow the arena it lives in.
  std::uint64_t result = 0;
  internal::visitRecord(*this, id, [&](const auto& live) {
    using Record = std::decay_t<decltype(live)>;
    const Record record = live;
    if constexpr (std::is_same_v<Record, LineRecord>) {
      if (!record.isRay) {
        Vec2 a = m.apply(record.a);
        Vec2 b = m.apply(record.b);
        result = addLine(a, b, style);
        return;
      }
      // The ray source is what makes a line record a ray; without it there is nothing to copy.
      if (!source || source->kind != CadSourceKind::kRay || !rayDirectionSurvives(record, m))
        return;
      Vec2 base = m.apply(record.a);
      // The base point takes the whole matrix, the direction only its linear part, so moving a ray
      // does not bend it.
      Vec2 direction = applyMatrixLinear(m, record.b);
      const std::uint64_t copy = addLine(base, direction, style);
      try {
        // Can throw, at the latest when placedSource allocates. The line added above would then
        // remain as a plain segment from base to direction, so the handler erases it before
        // passing the exception on.
        setCadSource(copy, placedSource(*source, m));
      } catch (...) {
        eraseEntity(copy);
        throw;
      }
      result = copy;
    } else if constexpr (std::is_same_v<Record, PathRecord>) {
      result = copyPath(*this, record, style, m, SplineCopy::kDrop);
    } else if constexpr (std::is_same_v<Record, SurfaceRecord>) {
      result = copySurface(*this, record, style, m);
    } else if constexpr (std::is_same_v<Record, PointRecord>) {
      Vec2 position = m.apply(record.position);
      result = addPoint(position, style);
    } else if constexpr (std::is_same_v<Record, DimensionRecord>) {
      Vec2 p1 = m.apply(record.p1);
      Vec2 p2 = m.apply(record.p2);
      Vec2 p3 = m.apply(record.p3);
      result = addDimension(p1, p2, p3, style, record.dimensionType, record.angle, record.styleName,
                            record.textOverride, record.metadata);
    } else if constexpr (std::is_same_v<Record, TextRecord>) {
      Vec2 position = m.apply(record.position);
      result = addText(position, record.text, record.height, record.rotation, style, record.font,
                       record.isMText, record.boxWidth, record.lineSpacing, record.slant,
                       record.lineAlignment, record.attachmentRow);
    }
  });
  return result;
}

}  // namespace kv
