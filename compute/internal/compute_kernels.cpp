// The series, sun-direction and seed kernels of the software compute back end.
#include "compute/internal/compute_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "compute/internal/kernel_words.h"

namespace kv::compute {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// Brings an angle into [0, 360). fmod keeps the sign of its argument, so -30 stays -30 and needs
// the added turn to become 330.
float reduceDegreesF(float degrees) {
  float reduced = std::fmod(degrees, 360.0f);
  if (reduced < 0.0f) reduced += 360.0f;
  // A tiny negative such as -1e-6 plus 360 rounds to exactly 360 in f32, which has to come out as
  // 0 to keep the range half open.
  return reduced >= 360.0f ? 0.0f : reduced;
}

// Moves bit k of v to bit 2k, leaving the odd bits free for a second coordinate: 0b101 becomes
// 0b10001. Bits from 10 upwards are ignored.
std::uint32_t spreadTenBits(std::uint32_t v) {
  std::uint32_t code = 0;
  for (std::uint32_t bit = 0; bit < 10; ++bit)
    code |= ((v >> bit) & 1u) << (2 * bit);
  return code;
}

}  // namespace

void runSeriesThread(std::uint32_t i, std::span<const std::uint32_t> constants,
                     std::span<std::uint32_t> outputValues) {
  const float first = loadFloat(constants, 0);
  const float spacing = loadFloat(constants, 1);
  // Threads at or past the count write nothing, so a dispatch may be rounded up to whole groups.
  if (i >= loadWord(constants, 2)) return;
  storeWord(outputValues, i, std::bit_cast<std::uint32_t>(first + static_cast<float>(i) * spacing));
}

void runSolarThread(std::uint32_t i, std::span<const std::uint32_t> constants,
                    std::span<const std::uint32_t> samples, std::span<std::uint32_t> directions,
                    std::span<std::uint32_t> angles) {
  if (i >= loadWord(constants, 0)) return;
  const SolarIn in = loadRecord<SolarIn>(samples, i);
  const float n = in.n;
  // n counts days from the J2000.0 epoch. The mean longitude and anomaly are reduced in degrees
  // before the sines, because f32 sines of large angles lose accuracy.
  const float meanLongitude = reduceDegreesF(280.46f + 0.9856474f * n) * kDegToRad;
  const float meanAnomaly = reduceDegreesF(357.528f + 0.9856003f * n) * kDegToRad;
  const float eclipticLongitude = meanLongitude + 1.915f * kDegToRad * std::sin(meanAnomaly) +
                                  0.020f * kDegToRad * std::sin(2.0f * meanAnomaly);
  const float obliquity = (23.439f - 0.0000004f * n) * kDegToRad;
  // atan2 keeps the right ascension in the same quadrant as the ecliptic longitude, which a plain
  // arctangent would lose.
  const float rightAscension =
      std::atan2(std::cos(obliquity) * std::sin(eclipticLongitude), std::cos(eclipticLongitude));
  const float declination = std::asin(std::sin(obliquity) * std::sin(eclipticLongitude));
  const float sidereal = reduceDegreesF(280.46061837f + 360.98564736629f * n) * kDegToRad;
  const float rawHourAngle = sidereal + in.lonDeg * kDegToRad - rightAscension;
  // Taking atan2 of the sine and cosine wraps the hour angle into -pi to pi without a loop.
  const float hourAngle = std::atan2(std::sin(rawHourAngle), std::cos(rawHourAngle));
  const float latitude = in.latDeg * kDegToRad;
  // Rounding can push the sum just past 1 when the sun is near the zenith, and asin would then
  // return NaN.
  const float sinAltitude =
      std::clamp(std::cos(declination) * std::cos(latitude) * std::cos(hourAngle) +
                     std::sin(declination) * std::sin(latitude),
                 -1.0f, 1.0f);
  const float altitude = std::asin(sinAltitude);
  // Azimuth runs clockwise from north: with hour angle 0 and the declination below a northern
  // latitude, the second argument is negative and the result is half a turn, due south.
  // Subtracting northDeg then measures it from the scene's own north.
  const float azimuth =
      std::atan2(-std::sin(hourAngle), std::tan(declination) * std::cos(latitude) -
                                           std::sin(latitude) * std::cos(hourAngle)) -
      in.northDeg * kDegToRad;
  const std::array<float, 4> direction{std::sin(azimuth) * std::cos(altitude),
                                       std::cos(azimuth) * std::cos(altitude), std::sin(altitude),
                                       0.0f};
  const std::array<float, 2> angle{reduceDegreesF(azimuth / kDegToRad), altitude / kDegToRad};
  storeRecord(directions, i, direction);
  storeRecord(angles, i, angle);
}

TopologyPoint addTopology(std::uint32_t baseWord0, std::uint32_t baseWord1, float baseResidualX,
                          float baseResidualY, float deltaX, float deltaY, float stepX,
                          float stepY) {
  const std::uint64_t base = topologyFromWords(baseWord0, baseWord1);
  const std::int64_t baseX = topologyCellX(base);
  const std::int64_t baseY = topologyCellY(base);
  // The lower limit keeps the divisions below from dividing by zero when a step is 0.
  const float safeStepX = std::max(std::fabs(stepX), 1e-20f);
  const float safeStepY = std::max(std::fabs(stepY), 1e-20f);
  const float rawX = baseResidualX + deltaX;
  const float rawY = baseResidualY + deltaY;
  // Beyond the grid's width a request only needs to reach the clamp.
  constexpr std::int64_t kReach = std::int64_t{1} << 30;
  const std::int64_t cellX = std::clamp<std::int64_t>(
      baseX + clampedRound(rawX / safeStepX, -kReach, kReach), 0, kTopologyMaxCellX);
  const std::int64_t cellY = std::clamp<std::int64_t>(
      baseY + clampedRound(rawY / safeStepY, -kReach, kReach), 0, kTopologyMaxCellY);
  const auto words = topologyWords(
      packTopology(static_cast<std::uint32_t>(cellX), static_cast<std::uint32_t>(cellY)));
  TopologyPoint point;
  point.word0 = words[0];
  point.word1 = words[1];
  // The residual uses the cells really moved, after the clamp, so at the grid's edge it takes up
  // the distance the cell could not cover.
  point.residualX = rawX - static_cast<float>(cellX - baseX) * stepX;
  point.residualY = rawY - static_cast<float>(cellY - baseY) * stepY;
  return point;
}

// Shifting x by 14 of its 24 bits and y by 13 of its 23 leaves ten bits each. Cell (16384, 0)
// gives code 1 and cell (0, 8192) gives code 2, so neighbouring codes tend to be near each other
// in the grid.
std::uint32_t mortonFromTopology(std::uint32_t word0, std::uint32_t word1) {
  const std::uint64_t topology = topologyFromWords(word0, word1);
  return spreadTenBits(topologyCellX(topology) >> 14) |
         (spreadTenBits(topologyCellY(topology) >> 13) << 1);
}

// Maps the four corners of a seed's local bounds through its axes, takes their extent, and only
// then adds the seed's origin in grid form. The extent stays relative to the origin, so f32 is not
// spent on large scene coordinates.
void runSeedThread(std::uint32_t i, std::span<const std::uint32_t> constants,
                   std::span<const std::uint32_t> seeds, std::span<std::uint32_t> outputMeta) {
  const float stepX = loadFloat(constants, 0);
  const float stepY = loadFloat(constants, 1);
  if (i >= loadWord(constants, 2)) return;
  const SceneSeed seed = loadRecord<SceneSeed>(seeds, i);
  const std::array<std::array<float, 2>, 4> corners{{{seed.localBounds[0], seed.localBounds[1]},
                                                     {seed.localBounds[2], seed.localBounds[1]},
                                                     {seed.localBounds[2], seed.localBounds[3]},
                                                     {seed.localBounds[0], seed.localBounds[3]}}};
  float loX = 0.0f, loY = 0.0f, hiX = 0.0f, hiY = 0.0f;
  // All four corners are needed: under rotation or shear any of them can be the extreme. The first
  // one initialises the extent, so a box that does not contain the origin is not stretched to it.
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const float x = seed.dx[0] * corners[c][0] + seed.dy[0] * corners[c][1];
    const float y = seed.dx[1] * corners[c][0] + seed.dy[1] * corners[c][1];
    loX = c == 0 ? x : std::min(loX, x);
    loY = c == 0 ? y : std::min(loY, y);
    hiX = c == 0 ? x : std::max(hiX, x);
    hiY = c == 0 ? y : std::max(hiY, y);
  }
  const auto add = [&](float dx, float dy) {
    return addTopology(seed.originTopology[0], seed.originTopology[1], seed.originResidual[0],
                       seed.originResidual[1], dx, dy, stepX, stepY);
  };
  SceneMeta meta;
  meta.lo = add(loX, loY);
  meta.hi = add(hiX, hiY);
  // The centre serves only to derive the Morton code; it is not stored.
  const TopologyPoint centre = add((loX + hiX) * 0.5f, (loY + hiY) * 0.5f);
  meta.mortonCode = mortonFromTopology(centre.word0, centre.word1);
  meta.prototypeIndex = seed.prototypeIndex;
  meta.instanceIndex = seed.instanceIndex;
  storeRecord(outputMeta, i, meta);
}

}  // namespace kv::compute
