// The CAD source kept beside an entity: kind, shared immutable payload, placement and preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"
#include "core/geometry/vec3.h"

namespace kv {

// The payload layout of a source. The byte is carried as read, so values outside this list
// can occur in sources loaded from files; they are treated as opaque.
enum class CadSourceKind : std::uint8_t {
  kNone = 0,
  kRay = 1,
  kFace3d = 2,
  kAcisRegion = 3,
  kOleObject = 4,
  kDimension = 5,
  kSpatialMetadata = 6,
};

// Pixels are premultiplied B8G8R8A8, width * height of them; both sizes are 0 or both non-zero.
struct CadRasterPreview {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::byte> pixels;
};

// Payload bytes are shared between copies of a source and never changed in place: every
// rewrite builds a new vector and a new source.
using CadPayload = std::vector<std::byte>;

struct CadEntitySource {
  CadSourceKind kind = CadSourceKind::kNone;
  std::shared_ptr<const CadPayload> payload;
  // Maps source (x, y) into drawing coordinates; z values of the payload are never mapped.
  AffineFunction2D placement;
  std::shared_ptr<const CadRasterPreview> preview;

  // The f64 at a byte offset of the payload. Throws std::runtime_error "truncated CAD source
  // coordinate" when fewer than 8 bytes remain there (or there is no payload), "nonfinite CAD
  // source coordinate" for an infinite or NaN value.
  double coordinateAt(std::size_t offset) const;
  // x at the offset and y 8 bytes later, mapped through the placement.
  Vec2 placedPointAt(std::size_t offset) const;
};

// A new source of kind 0 with no payload, identity placement and no preview.
std::shared_ptr<CadEntitySource> makeCadEntitySource();

// Fixed payload sizes of the kinds whose layout this program reads.
inline constexpr std::size_t kRaySourceBytes = 52;
inline constexpr std::size_t kFace3dSourceBytes = 104;
inline constexpr std::size_t kDimensionSourceBytes = 193;

// A ray payload: what the ray stands for as a u32 at 0, the base point (x, y, z) at 4 and the
// direction at 28. An XLINE is kept as two rays from its base, one along its direction and one
// against it, so every consumer of rays draws it; the role lets a save write the pair back as
// the one XLINE it was.
inline constexpr std::size_t kRayRoleOffset = 0;
inline constexpr std::size_t kRayBaseOffset = 4;
inline constexpr std::size_t kRayDirectionOffset = 28;
enum class RayRole : std::uint32_t { kRay = 0, kXlineAlong = 1, kXlineAgainst = 2 };

// A ray source of the role with identity placement; the caller places it.
std::shared_ptr<CadEntitySource> makeRaySource(Vec3 base, Vec3 direction, RayRole role);
// The role of a ray payload; kRay for any other source or a value outside the list.
RayRole rayRole(const CadEntitySource& source);

}  // namespace kv
