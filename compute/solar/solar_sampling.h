// The solar cache keys and records of sun samples: a key of fifteen little-endian words naming
// the site, time, step, count and scheduler, and a record of 40 bytes per sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compute/solar/sun_position.h"

namespace kv {

inline constexpr std::uint64_t kSolarEphemerisKeyTag = 0x534f4c4550483031;  // "SOLEPH01"
inline constexpr std::size_t kSunSampleRecordBytes = 40;
inline constexpr std::uint32_t kSunPathSampleCount = 144;

std::vector<std::uint8_t> makeSolarCacheKey(const SolarSettings& settings, const CivilTime& time,
                                            std::int32_t stepMinutes, std::uint64_t count,
                                            std::uint64_t word14, std::uint64_t word15);

// The cached samples when the record holds exactly count finite samples; nothing otherwise.
std::optional<std::vector<SunSample>> lookupCachedSunSamples(std::span<const std::uint8_t> key,
                                                             std::size_t count);
// Stores the samples unless one of their values is infinite or NaN.
void storeCachedSunSamples(std::span<const std::uint8_t> key, std::span<const SunSample> samples);

}  // namespace kv
