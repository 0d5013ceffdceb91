// Erasure, id remapping, styles and the in-place transform of stored entities.
#include "core/store/geometry_store.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "core/cad_source/cad_entity_source.h"
#include "core/hatch/hatch_families.h"
#include "core/store/internal/record_access.h"

namespace kv {
namespace {

using internal::applyMatrixLinear;
using internal::kMinDimensionDirectionSquared;
using internal::kMinRayDirectionSquared;
using internal::quantizePoint;
using internal::rangeInside;

// The range check comes first, so false means that the path is unchanged. Arena points are
// quantized after the map, while spline control points keep their full precision.
bool transformPath(GeometryStore& store, PathRecord& path, const Matrix3& m) {
  if (!rangeInside(path.pointOffset, path.pointCount, store.pointArena.size())) return false;
  if (path.spline) {
    for (Vec2& p : path.spline->controlPoints)
      p = m.apply(p);
  }
  // When the vertices are dropped, the path lives on through its arena points, which the loop
  // below still moves. A later copyPath then takes its plain point branch.
  if (!path.vertices.empty() && !transformPolylineVertices(path.vertices, m)) {
    // Bulges and widths have no meaning under a non-uniform map.
    path.vertices.clear();
  }
  Vec2* points = store.pointArena.data() + path.pointOffset;
  for (std::uint32_t i = 0; i < path.pointCount; ++i)
    points[i] = quantizePoint(m.apply(points[i]));
  return true;
}

// Runs over the loops twice: first to check every range, then to move the points. With a bad third
// loop a single pass would have moved two loops before failing, leaving the surface torn.
bool transformSurface(GeometryStore& store, SurfaceRecord& surface, const Matrix3& m) {
  if (!rangeInside(surface.loopOffset, surface.loopCount, store.loopArena.size())) return false;
  for (std::uint32_t l = 0; l < surface.loopCount; ++l) {
    const SurfaceLoopRef& loop = store.loopArena[surface.loopOffset + l];
    if (!rangeInside(loop.pointOffset, loop.pointCount, store.pointArena.size())) return false;
  }
  for (std::uint32_t l = 0; l < surface.loopCount; ++l) {
    const SurfaceLoopRef& loop = store.loopArena[surface.loopOffset + l];
    Vec2* points = store.pointArena.data() + loop.pointOffset;
    for (std::uint32_t i = 0; i < loop.pointCount; ++i)
      points[i] = quantizePoint(m.apply(points[i]));
  }
  const AffineFunction2D map = AffineFunction2D::fromMatrix3(m);
  for (HatchLineFamily& family : surface.material.patternLines)
    family = transformHatchFamily(family, map);
  for (auto& [start, end] : surface.material.segments) {
    start = quantizePoint(m.apply(start));
    end = quantizePoint(m.apply(end));
  }
  return true;
}

}  // namespace

// The record stays in its list with alive at 0, since removing it would shift the later records
// and break the indices held in entityIndex. Its entries in the side maps go, and an unknown id
// returns false with nothing changed.
bool GeometryStore::eraseEntity(std::uint64_t id) {
  const bool erased = internal::visitRecord(*this, id, [](auto& record) { record.alive = 0; });
  if (!erased) return false;
  cadSources.erase(id);
  handles.erase(id);
  entityIndex.erase(id);
  idsDirty = 1;
  noteEntityChanged(id);
  markMutated();
  return true;
}

// Returns false for a zero or unknown old id, a zero new id, or a new id already in use. Giving an
// entity its own id succeeds without marking a change.
bool GeometryStore::remapEntityId(std::uint64_t oldId, std::uint64_t newId) {
  if (oldId == 0 || newId == 0 || !entityIndex.contains(oldId)) return false;
  if (oldId == newId) return true;
  if (entityIndex.contains(newId)) return false;
  // Refused before anything changes: no entity may hold the id that is never handed out.
  if (newId == UINT64_MAX) throw std::overflow_error("entity id space exhausted");
  if (!internal::visitRecord(*this, oldId, [newId](auto& record) { record.id = newId; })) {
    return false;
  }
  // Kind and index carry over as they are, because the record keeps its place in its list and only
  // its id differs.
  const EntityRef ref = entityIndex.at(oldId);
  entityIndex.erase(oldId);
  entityIndex[newId] = ref;
  // Extracting the node lets the key change without copying the value; an id with no entry yields
  // an empty node and is skipped.
  if (auto node = cadSources.extract(oldId)) {
    node.key() = newId;
    cadSources.insert(std::move(node));
  }
  if (auto node = handles.extract(oldId)) {
    node.key() = newId;
    handles.insert(std::move(node));
  }
  idsDirty = 1;
  spatialStale = 1;
  idsRemapped = 1;
  changedIds.clear();
  // Keeps later ids from colliding with the new one. If the next id is 10, a remap to 25 raises it
  // to 26, while a remap to 4 leaves it at 10.
  if (newId >= nextEntityId) nextEntityId = newId + 1;
  markMutated();
  return true;
}

// The pointer leads into a record list, so it must not be kept across a call that adds records.
// Writing through it does not mark the store as changed; setEntityStyle does. Null means an
// unknown id.
EntityStyle* GeometryStore::entityStyle(std::uint64_t id) {
  EntityStyle* style = nullptr;
  internal::visitRecord(*this, id, [&style](auto& record) { style = &record.style; });
  return style;
}

const EntityStyle* GeometryStore::entityStyle(std::uint64_t id) const {
  const EntityStyle* style = nullptr;
  internal::visitRecord(*this, id, [&style](const auto& record) { style = &record.style; });
  return style;
}

bool GeometryStore::setEntityStyle(std::uint64_t id, const EntityStyle& style) {
  EntityStyle* target = entityStyle(id);
  if (!target) return false;
  *target = style;
  markMutated();
  return true;
}

// Returns false, with the entity unchanged, for an unknown id, a ray whose direction collapses, or
// a path or surface with a range outside its arena.
bool GeometryStore::transformEntity(std::uint64_t id, const Matrix3& m) {
  bool applied = false;
  internal::visitRecord(*this, id, [&](auto& record) {
    using Record = std::decay_t<decltype(record)>;
    if constexpr (std::is_same_v<Record, LineRecord>) {
      if (record.isRay) {
        const Vec2 direction = applyMatrixLinear(m, record.b);
        // Tested before either field is written, so a refused ray keeps both its base and its
        // direction. The return leaves only the lambda, with applied still false.
        if (!(lengthSquared(direction) > kMinRayDirectionSquared)) return;
        record.a = quantizePoint(m.apply(record.a));
        record.b = quantizePoint(direction);
      } else {
        record.a = quantizePoint(m.apply(record.a));
        record.b = quantizePoint(m.apply(record.b));
      }
      applied = true;
    } else if constexpr (std::is_same_v<Record, PathRecord>) {
      applied = transformPath(*this, record, m);
    } else if constexpr (std::is_same_v<Record, SurfaceRecord>) {
      applied = transformSurface(*this, record, m);
    } else if constexpr (std::is_same_v<Record, PointRecord>) {
      record.position = quantizePoint(m.apply(record.position));
      applied = true;
    } else if constexpr (std::is_same_v<Record, DimensionRecord>) {
      record.p1 = quantizePoint(m.apply(record.p1));
      record.p2 = quantizePoint(m.apply(record.p2));
      record.p3 = quantizePoint(m.apply(record.p3));
      if (record.dimensionType == kDimensionRotated) {
        const Vec2 d = applyMatrixLinear(m, {std::cos(record.angle), std::sin(record.angle)});
        // If the direction collapses, the old angle stays and the moved points still count as
        // applied, whereas addTransformedCopy refuses such a dimension.
        if (lengthSquared(d) > kMinDimensionDirectionSquared) record.angle = std::atan2(d.y, d.x);
      }
      applied = true;
    } else if constexpr (std::is_same_v<Record, TextRecord>) {
      record.transform(m);
      applied = true;
    }
  });
  if (!applied) return false;
  noteEntityChanged(id);
  markMutated();
  // The CAD source must follow the record, or its placement would still describe the old position.
  // A new source replaces the old one, so other holders of the shared pointer see no change.
  if (const std::shared_ptr<const CadEntitySource> old = cadSource(id)) {
    auto moved = std::make_shared<CadEntitySource>(*old);
    moved->placement = AffineFunction2D::compose(AffineFunction2D::fromMatrix3(m), old->placement);
    setCadSource(id, std::move(moved));
  }
  return true;
}

}  // namespace kv
