// Transformed copies of stored entities, with and without their CAD sources.
#include "core/store/geometry_store.h"

#include <cmath>
#include <type_traits>

#include "core/cad_source/cad_entity_source.h"
#include "core/hatch/hatch_families.h"
#include "core/store/internal/record_access.h"

namespace kv {
namespace {

using internal::applyMatrix;
using internal::applyMatrixLinear;
using internal::rangeInside;

constexpr double kMinRayDirectionSquared = 1e-30;
constexpr double kMinDimensionDirectionSquared = 1e-24;

std::uint64_t copyPath(GeometryStore& store, const PathRecord& path, const EntityStyle& style,
                       const Matrix3& m) {
  if (path.spline) {
    NurbsCurveData spline = *path.spline;
    for (Vec2& p : spline.controlPoints)
      p = applyMatrix(m, p);
    return store.addNativeSpline(spline, style);
  }
  if (!path.vertices.empty()) {
    // Bulges and widths survive only a similarity, which the in-place transform decides.
    const std::vector<PolylineVertex> vertices = path.vertices;
    const std::uint64_t id = store.addPolyline(vertices, path.closed != 0, style);
    store.transformEntity(id, m);
    return id;
  }
  if (!rangeInside(path.pointOffset, path.pointCount, store.pointArena.size())) return 0;
  std::vector<Vec2> points(store.pointArena.begin() + path.pointOffset,
                           store.pointArena.begin() + path.pointOffset + path.pointCount);
  for (Vec2& p : points)
    p = applyMatrix(m, p);
  return store.addPath(points, path.closed != 0, path.kind, style);
}

std::uint64_t copySurface(GeometryStore& store, const SurfaceRecord& surface,
                          const EntityStyle& style, const Matrix3& m) {
  if (surface.loopCount == 0 ||
      !rangeInside(surface.loopOffset, surface.loopCount, store.loopArena.size())) {
    return 0;
  }
  std::vector<std::vector<Vec2>> loops;
  loops.reserve(surface.loopCount);
  for (std::uint32_t l = 0; l < surface.loopCount; ++l) {
    const SurfaceLoopRef& loop = store.loopArena[surface.loopOffset + l];
    if (!rangeInside(loop.pointOffset, loop.pointCount, store.pointArena.size())) return 0;
    std::vector<Vec2>& points = loops.emplace_back();
    points.reserve(loop.pointCount);
    for (std::uint32_t i = 0; i < loop.pointCount; ++i) {
      points.push_back(applyMatrix(m, store.pointArena[loop.pointOffset + i]));
    }
  }
  SurfaceMaterial material = surface.material;
  const AffineFunction2D map = AffineFunction2D::fromMatrix3(m);
  for (HatchLineFamily& family : material.patternLines)
    family = transformHatchFamily(family, map);
  for (auto& [start, end] : material.segments) {
    start = applyMatrix(m, start);
    end = applyMatrix(m, end);
  }
  return store.addSurface(loops, style, std::move(material));
}

}  // namespace

std::uint64_t GeometryStore::addTransformedCopy(std::uint64_t id, const Matrix3& m) {
  const EntityStyle* found = entityStyle(id);
  const EntityStyle style = found ? *found : EntityStyle{};
  // The record is copied first: the adders below may grow the arena it lives in.
  std::uint64_t result = 0;
  internal::visitRecord(*this, id, [&](const auto& live) {
    using Record = std::decay_t<decltype(live)>;
    const Record record = live;
    if constexpr (std::is_same_v<Record, LineRecord>) {
      Vec2 a = applyMatrix(m, record.a);
      Vec2 b = applyMatrix(m, record.b);
      result = addLine(a, b, style);
    } else if constexpr (std::is_same_v<Record, PathRecord>) {
      result = copyPath(*this, record, style, m);
    } else if constexpr (std::is_same_v<Record, SurfaceRecord>) {
      result = copySurface(*this, record, style, m);
    } else if constexpr (std::is_same_v<Record, PointRecord>) {
      Vec2 position = applyMatrix(m, record.position);
      result = addPoint(position, style);
    } else if constexpr (std::is_same_v<Record, DimensionRecord>) {
      double angle = record.angle;
      if (record.dimensionType == kDimensionRotated) {
        const Vec2 d = applyMatrixLinear(m, {std::cos(angle), std::sin(angle)});
        if (!(lengthSquared(d) > kMinDimensionDirectionSquared)) return;
        angle = std::atan2(d.y, d.x);
      }
      Vec2 p1 = applyMatrix(m, record.p1);
      Vec2 p2 = applyMatrix(m, record.p2);
      Vec2 p3 = applyMatrix(m, record.p3);
      result = addDimension(p1, p2, p3, style, record.dimensionType, angle, record.styleName,
                            record.textOverride, record.metadata);
    } else if constexpr (std::is_same_v<Record, TextRecord>) {
      TextRecord moved = record;
      moved.transform(m);
      result = addText(moved.position, std::move(moved.text), moved.height, moved.rotation, style,
                       std::move(moved.font), moved.isMText, moved.boxWidth, moved.lineSpacing);
    }
  });
  return result;
}

std::uint64_t GeometryStore::duplicateTransformed(std::uint64_t id, const Matrix3& m) {
  const auto found = entityIndex.find(id);
  if (found != entityIndex.end() && found->second.kind == EntityKind::kLine &&
      found->second.index < lines.size() && lines[found->second.index].isRay) {
    const Vec2 direction = applyMatrixLinear(m, lines[found->second.index].b);
    if (!(lengthSquared(direction) > kMinRayDirectionSquared)) return 0;
  }
  const std::uint64_t copy = addTransformedCopy(id, m);
  if (copy == 0) return 0;
  if (const std::shared_ptr<const CadEntitySource> old = cadSource(id)) {
    auto placed = std::make_shared<CadEntitySource>(*old);
    placed->placement = AffineFunction2D::compose(AffineFunction2D::fromMatrix3(m), old->placement);
    setCadSource(copy, std::move(placed));
  }
  return copy;
}

}  // namespace kv
