// The shadow of the casters on the ground plane for one sun direction: footprints swept along
// the shadow direction, open walls as parallelograms, their union traced into closed rings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compute/solar/footprint_union.h"

namespace kv {

// An open wall segment with its height, for casters that enclose no region.
struct SolarOpenWall {
  Vec2 start;
  Vec2 end;
  double height = 0.0;
};

// The shadow the solar commands publish.
struct PreparedShadow {
  bool ok = false;
  // The reason on failure; empty on success.
  std::string message;
  // Closed without a repeated closing point, 3 or more points each, shadow on the left: outer
  // rings counter-clockwise, holes clockwise.
  std::vector<std::vector<Vec2>> loops;
  // Footprints that went into the projection.
  std::uint64_t sourceCount = 0;
  // Union boundary edges the kernel produced, summed over independent clusters.
  std::uint64_t boundaryEdgeCount = 0;
  // Success with nothing to publish: no footprints and every wall parallel to the sun.
  bool empty = false;
};

// Above this many piece vertices, far-apart pieces are unioned separately.
inline constexpr std::size_t kShadowClusterVertexCount = 1024;

// Azimuth from +y towards +x and elevation, both in degrees; the budget is capped at 65535.
PreparedShadow buildSolarShadow(std::span<const SolarFootprint> footprints, double azimuthDegrees,
                                double elevationDegrees, std::size_t edgeBudget,
                                std::span<const SolarOpenWall> openWalls);

// The pieces buildSolarShadow unions, in order: per footprint the footprint itself, and with a
// real shadow offset its translate and one quad per side; then one quad per open wall that is
// not parallel to the sun. The message of the first refusal, or nothing.
std::optional<std::string> projectSolarShadowPieces(std::span<const SolarFootprint> footprints,
                                                    double azimuthDegrees, double elevationDegrees,
                                                    std::size_t edgeBudget,
                                                    std::span<const SolarOpenWall> openWalls,
                                                    std::vector<SolarFootprint>& pieces);

// Union, clean-up and ring tracing of shadow pieces; the source count is copied into the result.
PreparedShadow unionShadowPolygons(std::span<const SolarFootprint> pieces,
                                   std::uint64_t sourceCount, std::size_t edgeBudget);

}  // namespace kv
