// libFuzzer target for the solar shadow geometry: bounded random rings, walls and sun angles go
// to the shadow projection, random lines to the LINE arrangement. Neither may crash or hang, and
// every success must hold closed rings of 3 or more finite points.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compute/solar/shadow_projection.h"
#include "compute/solar/solar_line_arrangement.h"

namespace {

// These caps bound the work of one input: at most 8 * 3 * 16 = 384 ring points reach the
// projection.
constexpr std::size_t kMaxFuzzFootprints = 8;
constexpr std::size_t kMaxFuzzRings = 3;
constexpr std::size_t kMaxFuzzRingPoints = 16;
constexpr std::size_t kMaxFuzzWalls = 8;
constexpr std::size_t kMaxFuzzLines = 32;

// Hands out the input front to back and yields zeros once it runs out, so a short input still
// builds complete arguments.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }

  // Mostly small grid values, which meet and overlap often; now and then any double at all.
  double coordinate() {
    // The first byte picks the scale, the following ones the value. Below 200, one signed byte in
    // half steps covers -64 to 63.5, so a value byte of 200 reads as -56 and gives -28.
    const std::uint8_t kind = byte();
    if (kind < 200) return static_cast<double>(static_cast<std::int8_t>(byte())) * 0.5;
    if (kind < 250)
      return static_cast<double>(static_cast<std::int16_t>(byte() | byte() << 8)) / 64.0;
    // Kinds 250 to 255 take eight bytes, lowest first, as the raw bits of a double, so NaN and
    // infinities occur.
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
      bits |= std::uint64_t{byte()} << (8 * i);
    return std::bit_cast<double>(bits);
  }

  // The maximum itself can come out: with max 8, byte 17 gives 17 % 9 = 8.
  std::size_t count(std::size_t max) { return byte() % (max + 1); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// Requires three or more finite points per ring; it does not compare the first point with the
// last. An empty list passes.
bool ringsAreClosed(const std::vector<std::vector<kv::Vec2>>& rings) {
  for (const std::vector<kv::Vec2>& ring : rings) {
    if (ring.size() < 3) return false;
    for (const kv::Vec2 p : ring) {
      if (!kv::isFinite(p)) return false;
    }
  }
  return true;
}

void fuzzProjection(FuzzBytes& in) {
  std::vector<kv::SolarFootprint> footprints(in.count(kMaxFuzzFootprints));
  for (kv::SolarFootprint& footprint : footprints) {
    // The byte tested is not the one used: a second read gives a height of 1 to 256. Only a 255
    // lets in zero, negative or non-finite heights.
    footprint.height = in.byte() == 255 ? in.coordinate() : 1.0 + in.byte();
    footprint.loops.resize(in.count(kMaxFuzzRings));
    for (std::vector<kv::Vec2>& ring : footprint.loops) {
      ring.resize(in.count(kMaxFuzzRingPoints));
      for (kv::Vec2& p : ring)
        p = {in.coordinate(), in.coordinate()};
    }
  }
  std::vector<kv::SolarOpenWall> walls(in.count(kMaxFuzzWalls));
  for (kv::SolarOpenWall& wall : walls)
    wall = {
        {in.coordinate(), in.coordinate()}, {in.coordinate(), in.coordinate()}, 1.0 + in.byte()};
  const double azimuth = in.byte() * 1.5;
  const std::uint8_t elevationByte = in.byte();
  // Here the tested byte is reused: 0 gives 0.5 and 254 gives 95.75, which goes past the zenith.
  const double elevation = elevationByte == 255 ? in.coordinate() : 0.5 + elevationByte * 0.375;
  // Most inputs get the large budget; the rest get 0 to 4080, so that running short of it is tried
  // too.
  const std::size_t budget = in.byte() < 200 ? 65535 : 16 * in.byte();
  const kv::PreparedShadow shadow =
      kv::buildSolarShadow(footprints, azimuth, elevation, budget, walls);
  // A success without loops is allowed, but the empty flag must agree with it. A failure must
  // carry a message and no loops.
  if (shadow.ok && (!ringsAreClosed(shadow.loops) || shadow.empty != shadow.loops.empty()))
    std::abort();
  if (!shadow.ok && (shadow.message.empty() || !shadow.loops.empty())) std::abort();
}

void fuzzArrangement(FuzzBytes& in) {
  std::vector<kv::SolarLineSegment> lines(in.count(kMaxFuzzLines));
  for (kv::SolarLineSegment& line : lines)
    line = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
  std::vector<kv::SolarFootprint> footprints;
  kv::LineArrangementStats stats;
  // Success must give exactly one footprint holding all the rings; failure must leave the list
  // empty and set a reason.
  if (kv::arrangeSolarLines(lines, 3.0, footprints, &stats)) {
    if (footprints.size() != 1 || footprints[0].loops.empty() ||
        !ringsAreClosed(footprints[0].loops)) {
      std::abort();
    }
  } else if (!footprints.empty() || stats.reason.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  // An even first byte picks the projection, an odd one the arrangement. Empty input reads as 0
  // and projects no footprints or walls.
  if (in.byte() % 2 == 0) {
    fuzzProjection(in);
  } else {
    fuzzArrangement(in);
  }
  return 0;
}
