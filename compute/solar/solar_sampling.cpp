/*
 * Answers sun direction queries from the cache and computes them on a miss. The single sample and
 * the path both build a key from their inputs, look it up, and store what they compute under that
 * same key. A record is a run of samples, five little-endian doubles each, in an order that reader
 * and writer must share. The single sample goes through the scheduler, while the path is computed
 * directly.
 */
#include "compute/solar/solar_sampling.h"

#include <array>
#include <bit>
#include <cmath>

#include "compute/compute_scheduler.h"
#include "compute/solar/solar_cache.h"
#include "core/codec/little_endian.h"

namespace kv {
namespace {

// Minus 5 becomes 0xFFFFFFFFFFFFFFFB, so an integer field fills a whole eight-byte key word.
std::uint64_t signExtended(std::int32_t value) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

std::array<double, 5> fieldsOf(const SunSample& sample) {
  return {sample.directionX, sample.directionY, sample.directionZ, sample.azimuth,
          sample.elevation};
}

bool allFinite(const SunSample& sample) {
  for (const double value : fieldsOf(sample))
    if (!std::isfinite(value)) return false;
  return true;
}

}  // namespace

// Yields 15 words, 120 bytes, the last two chosen by the caller. Doubles go in by bit pattern, so
// inputs must match exactly to hit: 0.0 and -0.0 make different keys.
std::vector<std::uint8_t> makeSolarCacheKey(const SolarSettings& settings, const CivilTime& time,
                                            std::int32_t stepMinutes, std::uint64_t count,
                                            std::uint64_t word14, std::uint64_t word15) {
  std::vector<std::uint8_t> key;
  key.reserve(15 * 8);
  appendU64LE(key, kSolarEphemerisKeyTag);
  for (const std::int32_t field :
       {time.year, time.month, time.day, time.hour, time.minute, time.second})
    appendU64LE(key, signExtended(field));
  appendU64LE(key, signExtended(stepMinutes));
  appendU64LE(key, std::bit_cast<std::uint64_t>(time.utcOffsetHours));
  appendU64LE(key, std::bit_cast<std::uint64_t>(settings.latitude));
  appendU64LE(key, std::bit_cast<std::uint64_t>(settings.longitude));
  appendU64LE(key, std::bit_cast<std::uint64_t>(settings.northOffset));
  appendU64LE(key, count);
  appendU64LE(key, word14);
  appendU64LE(key, word15);
  return key;
}

std::optional<std::vector<SunSample>> lookupCachedSunSamples(std::span<const std::uint8_t> key,
                                                             std::size_t count) {
  const SolarCache::Record record = solarCache()->find(key);
  // The size test keeps the loop inside the record, and a mismatch counts as a miss. The shared
  // pointer keeps the bytes alive even if the cache evicts the entry meanwhile.
  if (!record || record->size() != count * kSunSampleRecordBytes) return std::nullopt;
  std::vector<SunSample> samples(count);
  const auto* at = reinterpret_cast<const std::byte*>(record->data());
  for (SunSample& sample : samples) {
    sample.directionX = loadF64Le(at);
    sample.directionY = loadF64Le(at + 8);
    sample.directionZ = loadF64Le(at + 16);
    sample.azimuth = loadF64Le(at + 24);
    sample.elevation = loadF64Le(at + 32);
    at += kSunSampleRecordBytes;
    if (!allFinite(sample)) return std::nullopt;
  }
  return samples;
}

void storeCachedSunSamples(std::span<const std::uint8_t> key, std::span<const SunSample> samples) {
  std::vector<std::uint8_t> record;
  record.reserve(samples.size() * kSunSampleRecordBytes);
  for (const SunSample& sample : samples) {
    // One non-finite value drops the whole set; the reader would refuse such a record anyway.
    if (!allFinite(sample)) return;
    for (const double value : fieldsOf(sample))
      appendU64LE(record, std::bit_cast<std::uint64_t>(value));
  }
  solarCache()->store(key, std::move(record));
}

SunSample SolarSettings::sunSample(compute::ComputeScheduler& scheduler) const {
  const compute::WorkloadProfile profile = scheduler.budget().workloadProfile();
  // The level sits in the upper 32 bits: level 2 with threshold 64 gives 8,589,934,656. The two
  // stay apart only while the threshold is below 2^32.
  const std::uint64_t budgetWord =
      (std::uint64_t{scheduler.budget().level} << 32) | profile.smallBatchThreshold;
  const std::vector<std::uint8_t> key =
      makeSolarCacheKey(*this, time, 0, 1, scheduler.generation(), budgetWord);
  if (const auto cached = lookupCachedSunSamples(key, 1)) return cached->front();

  const compute::SunDirectionInput input{julianDay(time), latitude, longitude, northOffset};
  const std::vector<SunSample> computed = scheduler.computeSunDirections(std::span(&input, 1));
  // An empty scheduler result falls back to the direct computation, so there is a sample to cache
  // either way.
  const SunSample sample = computed.empty() ? computeSunPosition(input) : computed.front();
  storeCachedSunSamples(key, std::span(&sample, 1));
  return sample;
}

std::vector<SunSample> SolarSettings::sunPath(CivilTime start) const {
  // The key takes the start time before the loop advances it. Its last two words are 0 because
  // neither the scheduler's generation nor its budget plays a part in this result.
  const std::vector<std::uint8_t> key =
      makeSolarCacheKey(*this, start, 10, kSunPathSampleCount, 0, 0);
  if (auto cached = lookupCachedSunSamples(key, kSunPathSampleCount)) return std::move(*cached);

  std::vector<SunSample> samples;
  samples.reserve(kSunPathSampleCount);
  for (std::uint32_t i = 0; i < kSunPathSampleCount; ++i) {
    if (i != 0) start.advanceTenMinutes();
    samples.push_back(computeSunPosition({julianDay(start), latitude, longitude, northOffset}));
  }
  storeCachedSunSamples(key, samples);
  return samples;
}

}  // namespace kv
