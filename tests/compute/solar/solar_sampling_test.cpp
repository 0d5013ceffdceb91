/*
 * Checks how sun samples are keyed, computed and kept in the solar cache, both for a day's path of
 * 144 samples and for a single sample. A call builds a key from the settings and the start time,
 * takes a well-formed record from the cache if there is one, and otherwise computes the samples.
 * The cache is shared by the whole process, so tests compare its counters before and after a call
 * instead of expecting fixed totals. The path tests also use different dates to keep their entries
 * apart.
 */
#include "compute/solar/solar_sampling.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "compute/compute_scheduler.h"
#include "compute/solar/solar_cache.h"
#include "core/codec/little_endian.h"

namespace kv {
namespace {

// Writes the value as whole 8-byte words, then pads with zeros to the exact size when that is not
// a multiple of 8.
std::vector<std::uint8_t> recordOf(std::size_t samples, std::size_t bytesPerSample, double value) {
  std::vector<std::uint8_t> record;
  for (std::size_t i = 0; i < samples * bytesPerSample / 8; ++i)
    appendU64LE(record, std::bit_cast<std::uint64_t>(value));
  record.resize(samples * bytesPerSample, 0);
  return record;
}

TEST(SolarSampling, KeysSpellTheirFieldsInFifteenWords) {
  SolarSettings settings;
  // Fifteen words of 8 bytes make 120. The last three arguments, 1, 7 and 96, land in words 12 to
  // 14.
  const std::vector<std::uint8_t> key = makeSolarCacheKey(settings, settings.time, 0, 1, 7, 96);
  ASSERT_EQ(key.size(), 120u);
  EXPECT_EQ(std::string(key.begin(), key.begin() + 8), "10HPELOS");
  const auto word = [&](std::size_t index) {
    return loadU64Le(reinterpret_cast<const std::byte*>(key.data() + 8 * index));
  };
  EXPECT_EQ(word(1), 2026u);
  EXPECT_EQ(word(4), 12u);
  // Doubles enter the key as their bit pattern, so no two different values are merged by rounding.
  EXPECT_EQ(word(8), std::bit_cast<std::uint64_t>(9.0));
  EXPECT_EQ(word(12), 1u);
  EXPECT_EQ(word(13), 7u);
  EXPECT_EQ(word(14), 96u);

  CivilTime negative = settings.time;
  negative.hour = -1;
  // Byte 32 is word 4, the hour. -1 must be sign-extended to 64 one bits; widening it as an
  // unsigned 32-bit value would leave the upper half zero.
  EXPECT_EQ(loadU64Le(reinterpret_cast<const std::byte*>(
                makeSolarCacheKey(settings, negative, 0, 1, 0, 0).data() + 32)),
            ~std::uint64_t{0});

  SolarSettings turned = settings;
  turned.northOffset = 15.0;
  // Without the north offset in the key, a turned drawing would be given samples made for the old
  // direction.
  EXPECT_NE(makeSolarCacheKey(turned, turned.time, 0, 1, 7, 96), key);
}

TEST(SolarSampling, DayPathHas144SamplesAndIsServedFromTheCache) {
  SolarSettings settings;
  const CivilTime midnight{2026, 6, 21, 0, 0, 0, 9.0};
  const std::vector<SunSample> path = settings.sunPath(midnight);
  ASSERT_EQ(path.size(), 144u);

  // Sample 143 is the last one: 143 x 10 minutes after midnight is 1430 minutes, or 23:50.
  CivilTime last = midnight;
  last.hour = 23;
  last.minute = 50;
  const SunSample expected =
      computeSunPosition({julianDay(last), settings.latitude, settings.longitude, 0.0});
  EXPECT_EQ(path.back().azimuth, expected.azimuth);
  EXPECT_EQ(path.back().elevation, expected.elevation);

  // Read after the first call, so the rise by one belongs to the second call alone.
  const std::uint64_t ramHits = solarCache()->statistics().ramHits;
  const std::vector<SunSample> again = settings.sunPath(midnight);
  EXPECT_EQ(solarCache()->statistics().ramHits, ramHits + 1);
  EXPECT_EQ(again.back().azimuth, path.back().azimuth);
}

TEST(SolarSampling, MalformedCachedRecordsAreRecomputed) {
  SolarSettings settings;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first two records are one byte per sample short or long, 5616 and 5904 bytes where 144
  // samples of 40 bytes take 5760. The third has the right size but holds NaN.
  const std::vector<std::uint8_t> records[] = {recordOf(144, 39, 0.5), recordOf(144, 41, 0.5),
                                               recordOf(144, 40, nan)};
  for (std::size_t i = 0; i < std::size(records); ++i) {
    // Each record gets its own day, 1 to 3 March, so a path computed for one cannot answer for the
    // next.
    const CivilTime start{2026, 3, static_cast<std::int32_t>(i + 1), 0, 0, 0, 9.0};
    // Must match the key sunPath builds for this start, a step of 10 minutes and 144 samples;
    // otherwise the planted record would never be met.
    const std::vector<std::uint8_t> key = makeSolarCacheKey(settings, start, 10, 144, 0, 0);
    ASSERT_TRUE(solarCache()->store(key, std::vector<std::uint8_t>(records[i])));
    EXPECT_FALSE(lookupCachedSunSamples(key, 144)) << "record " << i;
    const std::vector<SunSample> path = settings.sunPath(start);
    ASSERT_EQ(path.size(), 144u);
    EXPECT_TRUE(std::isfinite(path[0].azimuth));
    EXPECT_EQ(
        path[0].azimuth,
        computeSunPosition({julianDay(start), settings.latitude, settings.longitude, 0.0}).azimuth);
  }
}

TEST(SolarSampling, NonFiniteSamplesAreNeverStored) {
  const std::vector<std::uint8_t> key(120, 9);
  SunSample bad;
  // One infinite field is enough to keep the whole record out of the cache.
  bad.elevation = std::numeric_limits<double>::infinity();
  storeCachedSunSamples(key, std::span(&bad, 1));
  EXPECT_EQ(solarCache()->find(key), nullptr);
}

TEST(SolarSampling, SingleSampleIsCachedPerSchedulerGeneration) {
  SolarSettings settings;
  compute::ComputeScheduler first(std::vector<std::shared_ptr<compute::IComputeAccelerator>>{});
  const SunSample sample = settings.sunSample(first);
  const SunSample expected = computeSunPosition(
      {julianDay(settings.time), settings.latitude, settings.longitude, settings.northOffset});
  EXPECT_EQ(sample.azimuth, expected.azimuth);

  const std::uint64_t ramHits = solarCache()->statistics().ramHits;
  settings.sunSample(first);
  EXPECT_EQ(solarCache()->statistics().ramHits, ramHits + 1);

  // The settings are unchanged, so the miss below can only come from the new scheduler.
  compute::ComputeScheduler second(std::vector<std::shared_ptr<compute::IComputeAccelerator>>{});
  const std::uint64_t misses = solarCache()->statistics().misses;
  settings.sunSample(second);
  EXPECT_EQ(solarCache()->statistics().misses, misses + 1);
  // Still the one hit made through the first scheduler: the second was not answered from its
  // entry.
  EXPECT_EQ(solarCache()->statistics().ramHits, ramHits + 1);
}

}  // namespace
}  // namespace kv
