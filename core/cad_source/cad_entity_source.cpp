// Coordinate reads from CAD source payloads and the empty source.
#include "core/cad_source/cad_entity_source.h"

#include <cmath>
#include <stdexcept>

#include "core/codec/little_endian.h"

namespace kv {

// Reads coordinates from the byte payload of CAD sources and builds empty and ray sources.
// placedPointAt gets both numbers through coordinateAt, which checks range and finiteness, and
// then applies the placement. makeRaySource fills a payload of fixed size, from which rayRole
// later reads the role.
double CadEntitySource::coordinateAt(std::size_t offset) const {
  // The offset is compared first so that the unsigned subtraction cannot wrap. In a 52-byte
  // payload offset 44 passes, since 8 bytes remain, and 45 throws.
  if (!payload || offset > payload->size() || payload->size() - offset < 8) {
    throw std::runtime_error("truncated CAD source coordinate");
  }
  const double value = loadF64Le(payload->data() + offset);
  if (!std::isfinite(value)) throw std::runtime_error("nonfinite CAD source coordinate");
  return value;
}

Vec2 CadEntitySource::placedPointAt(std::size_t offset) const {
  const double x = coordinateAt(offset);
  const double y = coordinateAt(offset + 8);
  return placement.apply({x, y});
}

std::shared_ptr<CadEntitySource> makeCadEntitySource() {
  return std::make_shared<CadEntitySource>();
}

std::shared_ptr<CadEntitySource> makeRaySource(Vec3 base, Vec3 direction, RayRole role) {
  auto payload = std::make_shared<CadPayload>(kRaySourceBytes);
  std::byte* bytes = payload->data();
  storeU32Le(bytes + kRayRoleOffset, static_cast<std::uint32_t>(role));
  // The order matters: steps of 8 bytes from offset 4 put the base at 4, 12 and 20 and the
  // direction at 28, which is kRayDirectionOffset.
  const double values[] = {base.x, base.y, base.z, direction.x, direction.y, direction.z};
  for (std::size_t i = 0; i < 6; ++i)
    storeF64Le(bytes + kRayBaseOffset + 8 * i, values[i]);
  auto source = makeCadEntitySource();
  source->kind = CadSourceKind::kRay;
  source->payload = std::move(payload);
  return source;
}

RayRole rayRole(const CadEntitySource& source) {
  if (source.kind != CadSourceKind::kRay || !source.payload ||
      source.payload->size() != kRaySourceBytes)
    return RayRole::kRay;
  const std::uint32_t role = loadU32Le(source.payload->data() + kRayRoleOffset);
  return role == static_cast<std::uint32_t>(RayRole::kXlineAlong)     ? RayRole::kXlineAlong
         : role == static_cast<std::uint32_t>(RayRole::kXlineAgainst) ? RayRole::kXlineAgainst
                                                                      : RayRole::kRay;
}

}  // namespace kv
