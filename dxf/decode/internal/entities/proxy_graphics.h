// The proxy graphics stream an entity carries for programs that do not know it: what it draws,
// read from its bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dxf/decoded_dxf_entity.h"

namespace kv::dxf_internal {

// Largest stream read: a proxy's picture takes kilobytes, and this is far more than one needs.
inline constexpr std::size_t kMaxProxyGraphicsBytes = std::size_t{16} << 20;
// Most points one picture may make: circles and arcs are sampled, so a few bytes ask for many.
inline constexpr std::size_t kMaxProxyPicturePoints = std::size_t{1} << 22;
// Deepest nesting of the transforms a picture pushes.
inline constexpr std::size_t kMaxProxyTransformDepth = 64;

// What a stream draws, in world coordinates times the unit scale, seen from above: lines and
// polylines, polygons (filled where the stream says), circles and arcs, the edges of meshes and
// shells, and texts. Colour, layer, linetype and the other attributes are read and passed over,
// so the picture takes the style of the entity that carries it.
struct ProxyPicture {
  std::vector<DxfCompositePiece> pieces;
  std::size_t points = 0;
  // Empty when the whole stream was read; else where the picture ends and why: an unknown or
  // malformed record, or a limit met.
  std::string stop;
  // Records read but not drawn: bit-coded light polylines, rays and construction lines.
  std::uint64_t lightPolylinesLeftOut = 0;
  std::uint64_t raysLeftOut = 0;
};

// The picture of the stream: an 8-byte header, then records of a 32-bit size (header included),
// a 32-bit type and their data, little-endian. Never throws for any bytes.
ProxyPicture readProxyGraphics(std::span<const std::byte> stream, double unitScale);

}  // namespace kv::dxf_internal
