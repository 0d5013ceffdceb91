// Sun positions per second against libnova over a year of ten-minute instants, with the largest
// differences while the sun is well above the horizon, and the solar cache's RAM and sealed
// tiers.
#include <benchmark/benchmark.h>
#include <libnova/precession.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "compute/compute_scheduler.h"
#include "compute/solar/solar_cache.h"
#include "compute/solar/sun_position.h"

namespace {

constexpr std::size_t kYearOfSamples = 52'560;
constexpr double kLatitude = 37.5665;
constexpr double kLongitude = 126.978;
constexpr double kJ2000 = 2451545.0;

std::vector<kv::compute::SunDirectionInput> yearOfInputs() {
  kv::CivilTime time{2026, 1, 1, 0, 0, 0, 9.0};
  std::vector<kv::compute::SunDirectionInput> inputs(kYearOfSamples);
  for (auto& input : inputs) {
    input = {kv::julianDay(time), kLatitude, kLongitude, 0.0};
    time.advanceTenMinutes();
  }
  return inputs;
}

// libnova counts azimuth from south; ours is clockwise from north. Its solar coordinates are
// referred to the J2000 equinox while the hour angle uses the sidereal time of date, so they are
// precessed to date first (without it the two differ by the precession since 2000, about a
// degree of azimuth in 2026).
void libnovaPosition(double daysSinceJ2000, double& azimuth, double& elevation) {
  const double jd = daysSinceJ2000 + kJ2000;
  ln_equ_posn j2000{};
  ln_get_solar_equ_coords(jd, &j2000);
  ln_equ_posn ofDate{};
  ln_get_equ_prec(&j2000, jd, &ofDate);
  ln_lnlat_posn observer{kLongitude, kLatitude};
  ln_hrz_posn horizontal{};
  ln_get_hrz_from_equ(&ofDate, &observer, jd, &horizontal);
  azimuth = std::fmod(horizontal.az + 180.0, 360.0);
  elevation = horizontal.alt;
}

void BM_ComputeSunPosition(benchmark::State& state) {
  const auto inputs = yearOfInputs();
  double checksum = 0.0;
  for (auto _ : state) {
    for (const auto& input : inputs)
      checksum += kv::computeSunPosition(input).elevation;
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}
BENCHMARK(BM_ComputeSunPosition)->Unit(benchmark::kMillisecond);

void BM_LibnovaSunPosition(benchmark::State& state) {
  const auto inputs = yearOfInputs();
  double checksum = 0.0;
  for (auto _ : state) {
    for (const auto& input : inputs) {
      double azimuth = 0.0;
      double elevation = 0.0;
      libnovaPosition(input.daysSinceJ2000, azimuth, elevation);
      checksum += elevation;
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));

  // The largest differences from our ephemeris while the sun is above 5 degrees.
  double azimuthDifference = 0.0;
  double elevationDifference = 0.0;
  for (const auto& input : inputs) {
    const kv::SunSample ours = kv::computeSunPosition(input);
    double azimuth = 0.0;
    double elevation = 0.0;
    libnovaPosition(input.daysSinceJ2000, azimuth, elevation);
    if (elevation <= 5.0) continue;
    const double da = std::fabs(ours.azimuth - azimuth);
    azimuthDifference = std::max(azimuthDifference, std::min(da, 360.0 - da));
    elevationDifference = std::max(elevationDifference, std::fabs(ours.elevation - elevation));
  }
  state.counters["max_azimuth_diff_deg"] = azimuthDifference;
  state.counters["max_elevation_diff_deg"] = elevationDifference;
}
BENCHMARK(BM_LibnovaSunPosition)->Unit(benchmark::kMillisecond);

void BM_YearThroughScheduler(benchmark::State& state) {
  const auto inputs = yearOfInputs();
  kv::compute::ComputeScheduler scheduler;
  std::size_t produced = 0;
  for (auto _ : state)
    produced += scheduler.computeSunDirections(inputs).size();
  if (produced != state.iterations() * inputs.size()) state.SkipWithError("short result");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}
BENCHMARK(BM_YearThroughScheduler)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> keyOf(std::uint64_t n) {
  std::vector<std::uint8_t> key(16);
  for (int i = 0; i < 8; ++i)
    key[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return key;
}

void BM_SolarCacheRamTier(benchmark::State& state) {
  kv::SolarCacheLimits limits;
  limits.kalvdbBytes = 0;  // RAM only: the sealed tier is measured below
  kv::SolarCache cache(limits);
  std::uint64_t n = 0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    const auto key = keyOf(n % 4096);
    cache.store(key, std::vector<std::uint8_t>(40, 1));
    found += cache.find(key) != nullptr;
    ++n;
  }
  if (found != n) state.SkipWithError("lost a record");
  state.SetItemsProcessed(static_cast<std::int64_t>(2 * state.iterations()));
}
BENCHMARK(BM_SolarCacheRamTier);

// One store sealed behind and read back from the sealed tier after a trim.
void BM_SolarCacheSealedTier(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  kv::SolarCache cache;
  std::uint64_t n = 0;
  for (auto _ : state) {
    const auto key = keyOf(n++);
    std::vector<std::uint8_t> record(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
      record[i] = static_cast<std::uint8_t>(i * 31 + n);
    cache.store(key, std::move(record));
    cache.waitForSealedWrites();
    cache.trim();
    if (!cache.find(key)) state.SkipWithError("sealed record not found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SolarCacheSealedTier)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
