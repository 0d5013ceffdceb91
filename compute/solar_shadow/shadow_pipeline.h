// The shadow analysis of a drawing for one sun position: casters collected, the whole input
// looked up in the solar cache, otherwise projected, unioned and cached.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compute/solar/shadow_projection.h"

namespace kv {

class Document;

// Read most significant byte first it spells SOLSHD02; sun-sample keys carry another tag, so
// the two kinds of entries never meet in the shared cache.
inline constexpr std::uint64_t kSolarShadowKeyTag = 0x534F4C5348443032;
inline constexpr std::uint64_t kSolarShadowRecordVersion = 1;

// Every value a little-endian u64, doubles as their bit patterns: tag, angles, budget, then the
// footprints and the open walls in order.
std::vector<std::uint8_t> makeShadowCacheKey(double azimuthDegrees, double elevationDegrees,
                                             std::uint64_t edgeBudget,
                                             std::span<const SolarFootprint> footprints,
                                             std::span<const SolarOpenWall> openWalls);

// Version, source count, boundary edge count, empty flag, then the rings.
std::vector<std::uint8_t> encodeShadowRecord(const PreparedShadow& shadow);

// The shadow a record holds, or nothing when any word is out of place, a coordinate is not
// finite, bytes are left over or its source count is not the expected one.
std::optional<PreparedShadow> decodeShadowRecord(std::span<const std::uint8_t> record,
                                                 std::uint64_t expectedSourceCount);

// Azimuth from +y towards +x and elevation, in degrees. Failed results are never cached.
PreparedShadow computeSolarShadows(const Document& document, double azimuthDegrees,
                                   double elevationDegrees);

}  // namespace kv
