/*
 * Writes rays, and joins two of them into one XLINE where they are the halves of an infinite line.
 * The halves have neighbouring ids, share a base and point in opposite directions. Each half looks
 * for the other by itself, so the search must give both the same answer: the first then writes the
 * XLINE and the second writes nothing. A half whose partner is gone or no longer fits is written
 * as a RAY.
 */
#include "dxf/writer/dxf_ray_writer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/cad_source/cad_entity_source.h"
#include "core/store/geometry_store.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_entity_writer.h"
#include "dxf/writer/dxf_group_writer.h"

namespace kv {
namespace {

// Relative difference below which two points or two unit directions of a pair are one.
constexpr double kPairTolerance = 1e-9;

// The ray's direction in drawing coordinates, z as stored.
Vec3 placedDirection(const CadEntitySource& source) {
  // Only the linear part of the placement applies, as moving a ray does not turn it. The three
  // coordinates are stored 8 apart.
  const Vec2 xy = source.placement.applyLinear(
      {source.coordinateAt(kRayDirectionOffset), source.coordinateAt(kRayDirectionOffset + 8)});
  return {xy.x, xy.y, source.coordinateAt(kRayDirectionOffset + 16)};
}

Vec3 placedBase(const CadEntitySource& source) {
  const Vec2 xy = source.placedPointAt(kRayBaseOffset);
  return {xy.x, xy.y, source.coordinateAt(kRayBaseOffset + 16)};
}

double length(Vec3 v) {
  return std::sqrt(dot(v, v));
}

// The base points may differ by the tolerance times the distance of the first from the origin, or
// by the bare tolerance within distance 1.
bool formOneXline(const CadEntitySource& along, const CadEntitySource& against) {
  const Vec3 base = placedBase(along);
  const Vec3 baseGap = base - placedBase(against);
  if (length(baseGap) > kPairTolerance * std::max(1.0, length(base))) return false;
  const Vec3 a = placedDirection(along);
  const Vec3 b = placedDirection(against);
  const double la = length(a);
  const double lb = length(b);
  // Written this way round, the test also refuses a NaN length, and it keeps the division below
  // from dividing by zero.
  if (!(la > 0.0) || !(lb > 0.0)) return false;
  // Opposite unit directions add up to zero: (2, 0, 0) and (-5, 0, 0) give 0, while two equal
  // directions would give length 2.
  return length(a * (1.0 / la) + b * (1.0 / lb)) <= kPairTolerance;
}

void writeRayRecord(std::ostream& out, const char* type, const char* subclass,
                    const CadEntitySource& source, const EntityStyle& style,
                    DxfEntityHeadCache& cache) {
  writeDxfGroup(out, 0, type);
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, subclass);
  writeDxfSourcePoint(source, out, kRayBaseOffset, 10);
  const Vec3 direction = placedDirection(source);
  writeDxfReal(out, 11, direction.x);
  writeDxfReal(out, 21, direction.y);
  writeDxfReal(out, 31, direction.z);
}

}  // namespace

// Returns 0 for no partner. The half along the line expects the other at id + 1 and the half
// against it at id - 1, so 6 and 7 find each other. The partner must still be a line holding the
// opposite role, which fails once it has been deleted or replaced.
std::uint64_t dxfXlinePartner(const GeometryStore& store, std::uint64_t id,
                              const CadEntitySource& source) {
  const RayRole role = rayRole(source);
  if (role == RayRole::kRay) return 0;
  const bool along = role == RayRole::kXlineAlong;
  // Keeps id - 1 from wrapping round.
  if (!along && id == 0) return 0;
  const std::uint64_t partner = along ? id + 1 : id - 1;
  if (store.entityKind(partner) != static_cast<std::uint8_t>(EntityKind::kLine)) return 0;
  const std::shared_ptr<const CadEntitySource> other = store.cadSource(partner);
  if (!other || rayRole(*other) != (along ? RayRole::kXlineAgainst : RayRole::kXlineAlong))
    return 0;
  // One XLINE carries one style, so halves styled differently stay two RAYs.
  if (store.entityStyleOrDefault(id) != store.entityStyleOrDefault(partner)) return 0;
  // The half along the line is passed first from either side. The tolerance depends on the first
  // base point, and another order could let one half find a pair where the other does not.
  const bool paired = along ? formOneXline(source, *other) : formOneXline(*other, source);
  return paired ? partner : 0;
}

void writeDxfRay(std::ostream& out, const GeometryStore& store, std::uint64_t id,
                 const CadEntitySource& source, const EntityStyle& style,
                 DxfEntityHeadCache& cache) {
  if (dxfXlinePartner(store, id, source) == 0) {
    writeRayRecord(out, "RAY", "AcDbRay", source, style, cache);
    return;
  }
  // The other half of a pair ends here without output, since its partner's XLINE covers both.
  if (rayRole(source) == RayRole::kXlineAlong)
    writeRayRecord(out, "XLINE", "AcDbXline", source, style, cache);
}

}  // namespace kv
