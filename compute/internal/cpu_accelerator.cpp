// The deterministic CPU back end: always available, supporting every capability.
#include <algorithm>
#include <cmath>
#include <limits>

#include "compute/compute_accelerator.h"

namespace kv::compute {
namespace {

// Rounds a cell offset to the nearest cell, adds the origin and limits the sum to 0..maxCell. The
// sum is signed, so an offset of -5 from origin cell 3 gives 0 rather than wrapping.
std::uint32_t clampedCell(double value, std::uint32_t originCell, std::uint32_t maxCell) {
  // llround of a NaN or an out-of-range value is undefined; clamp first.
  const double cell = std::clamp(value, -1e12, 1e12);
  const long long rounded = std::llround(cell) + static_cast<long long>(originCell);
  return static_cast<std::uint32_t>(std::clamp<long long>(rounded, 0, maxCell));
}

// Bits 0-9 of x go to the even bits and bits 0-9 of y to the odd bits of a 20-bit code.
std::uint32_t interleaveTenBits(std::uint32_t x, std::uint32_t y) {
  std::uint32_t code = 0;
  for (std::uint32_t bit = 0; bit < 10; ++bit) {
    code |= ((x >> bit) & 1u) << (2 * bit);
    code |= ((y >> bit) & 1u) << (2 * bit + 1);
  }
  return code;
}

// Answers each request on the calling thread and reports usedGpu as false where the result has
// such a field. It has no fields of its own, so everything a call produces goes into the caller's
// result.
class CpuAccelerator final : public IComputeAccelerator {
 public:
  std::uint8_t kind() const override { return 0; }
  const char* name() const override { return kCpuAcceleratorName; }
  bool isAvailable() override { return true; }
  bool supports(std::uint8_t) const override { return true; }

  bool fillSeries(const SeriesRequest& request, SeriesResult& result) override {
    result.x.resize(request.xCount);
    result.y.resize(request.yCount);
    // Each value comes from its index rather than from the one before, so rounding errors do not
    // build up along the series.
    for (std::uint32_t i = 0; i < request.xCount; ++i)
      result.x[i] = i * request.spacing + request.firstX;
    for (std::uint32_t j = 0; j < request.yCount; ++j)
      result.y[j] = j * request.spacing + request.firstY;
    result.usedGpu = false;
    result.backendName = kCpuAcceleratorName;
    return true;
  }

  bool sunDirections(std::span<const SunDirectionInput> inputs,
                     std::vector<SunSample>& samples) override {
    // Old samples are dropped first, so sample k belongs to input k.
    samples.clear();
    samples.reserve(inputs.size());
    for (const SunDirectionInput& input : inputs)
      samples.push_back(computeSunPosition(input));
    return true;
  }

  // Places each seed relative to the scene centre in double precision, boxes its four transformed
  // corners, and quantises the box back into the scene grid. One record is written per seed, in
  // seed order. On a false return the metadata holds just the seeds before the failing one, and
  // the mirror, backend name and GPU flag are as the caller passed them.
  bool sceneMetadata(const GpuSceneInput& scene, SceneMetadataResult& result) override {
    const TopologyFrame& frame = scene.frame;
    // Signed, because a seed may lie in a cell below the origin and the differences below then go
    // negative.
    const auto originX = static_cast<std::int64_t>(topologyCellX(frame.originTopology));
    const auto originY = static_cast<std::int64_t>(topologyCellY(frame.originTopology));
    result.metadata.clear();
    result.metadata.reserve(scene.seeds.size());
    for (const SceneSeed& seed : scene.seeds) {
      const std::uint64_t seedTopology =
          topologyFromWords(seed.originTopology[0], seed.originTopology[1]);
      const auto cellDx = static_cast<std::int32_t>(topologyCellX(seedTopology) - originX);
      const auto cellDy = static_cast<std::int32_t>(topologyCellY(seedTopology) - originY);
      // Undoes quantizeTopology. With step 0.5, origin cell 100, seed cell 103, residual 0.1 and
      // offset 2 this gives 3 * 0.5 + 0.1 - 2 = -0.4; quantising -0.4 again leads back to cell 103
      // with residual 0.1.
      const double ox = cellDx * frame.stepX + (double{seed.originResidual[0]} - frame.offsetX);
      const double oy = cellDy * frame.stepY + (double{seed.originResidual[1]} - frame.offsetY);

      // The accumulation below relies on a default box starting out inverted, so that the first
      // corner replaces every bound.
      Aabb2 box;
      const std::array<std::array<float, 2>, 4> corners{
          {{seed.localBounds[0], seed.localBounds[1]},
           {seed.localBounds[2], seed.localBounds[1]},
           {seed.localBounds[2], seed.localBounds[3]},
           {seed.localBounds[0], seed.localBounds[3]}}};
      for (const auto& corner : corners) {
        const double cx = corner[0];
        const double cy = corner[1];
        const double x = double{seed.dx[0]} * cx + double{seed.dy[0]} * cy + ox;
        const double y = double{seed.dx[1]} * cx + double{seed.dy[1]} * cy + oy;
        // std::min and std::max would drop a NaN corner and leave an ordered box.
        if (std::isnan(x) || std::isnan(y)) return false;
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        box.maxX = std::max(box.maxX, x);
        box.maxY = std::max(box.maxY, y);
      }
      if (!box.isValid()) return false;

      SceneMeta meta;
      meta.lo = quantizeTopology(box.minX, box.minY, frame);
      meta.hi = quantizeTopology(box.maxX, box.maxY, frame);
      const TopologyPoint centre =
          quantizeTopology((box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5, frame);
      const std::uint64_t centreTopology = topologyFromWords(centre.word0, centre.word1);
      // The shifts keep the top ten bits of the 24-bit x and the 23-bit y, the same layout as
      // mortonFromTopology, so codes from both paths can be compared.
      meta.mortonCode = interleaveTenBits(topologyCellX(centreTopology) >> 14,
                                          topologyCellY(centreTopology) >> 13);
      meta.prototypeIndex = seed.prototypeIndex;
      meta.instanceIndex = seed.instanceIndex;
      result.metadata.push_back(meta);
    }
    // A reused result may still hold the mirror of an earlier call, which would not match the new
    // metadata.
    result.mirror.reset();
    result.backendName = kCpuAcceleratorName;
    result.usedGpu = false;
    return true;
  }
};

}  // namespace

// Finds the nearest cell and keeps what is left over as a float residual. A point beyond the grid
// gets the edge cell, and its residual then holds the whole remaining distance.
TopologyPoint quantizeTopology(double x, double y, const TopologyFrame& frame) {
  // Written as negated comparisons so that a NaN step is caught along with zero and negative ones;
  // the result is then the all-zero point.
  if (!(frame.stepX > 0.0) || !(frame.stepY > 0.0)) return {};
  const std::uint32_t originX = topologyCellX(frame.originTopology);
  const std::uint32_t originY = topologyCellY(frame.originTopology);
  const double px = x + frame.offsetX;
  const double py = y + frame.offsetY;
  const std::uint32_t gx = clampedCell(px / frame.stepX, originX, kTopologyMaxCellX);
  const std::uint32_t gy = clampedCell(py / frame.stepY, originY, kTopologyMaxCellY);
  const auto words = topologyWords(packTopology(gx, gy));
  TopologyPoint point;
  point.word0 = words[0];
  point.word1 = words[1];
  // The cell is widened to double before the origin is subtracted, since unsigned subtraction
  // would wrap for cells below it. Narrowing to float comes last, when the large parts have
  // cancelled.
  point.residualX = static_cast<float>(px - (static_cast<double>(gx) - originX) * frame.stepX);
  point.residualY = static_cast<float>(py - (static_cast<double>(gy) - originY) * frame.stepY);
  return point;
}

std::shared_ptr<IComputeAccelerator> makeCpuAccelerator() {
  return std::make_shared<CpuAccelerator>();
}

}  // namespace kv::compute
