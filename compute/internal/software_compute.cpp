// The compute back end on the software device.
#include "compute/internal/software_compute.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "compute/internal/compute_kernels.h"
#include "compute/internal/kernel_dispatch.h"
#include "compute/internal/kernel_words.h"
#include "compute/internal/scene_raster_kernel.h"
#include "compute/internal/software_scene_mirror.h"
#include "compute/shared_compute_device.h"
#include "platform/compute/compute_device.h"

namespace kv::compute {
namespace {

using platform::ComputeBuffer;
using platform::ComputeBufferUsage;
using platform::ComputeDevice;

constexpr std::uint64_t kMaxPaintRecords = 0x0fffffffull;
constexpr std::uint32_t kArcRasterVertices = 1024;

template <class Record>
std::unique_ptr<ComputeBuffer> upload(ComputeDevice& device, std::span<const Record> records) {
  return device.createImmutableBuffer(recordWords(records));
}

// The paint records of a scene, or false when they break the rules of a valid scene.
bool paintRecordsOf(const GpuSceneInput& scene, std::vector<PaintRecord>& records) {
  const std::size_t seeds = scene.seeds.size();
  if (scene.paintRecords.empty()) {
    records.resize(seeds);
    for (std::size_t i = 0; i < seeds; ++i)
      records[i] = {static_cast<std::uint32_t>(i + 1), 1, static_cast<std::uint32_t>(i), 1};
  } else {
    records = scene.paintRecords;
  }
  if (records.size() < seeds || records.size() > kMaxPaintRecords) return false;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const PaintRecord& record = records[r];
    if (record[0] < 1 || record[0] > kMaxPaintOrder) return false;
    if (r < seeds) {
      if (record[1] != 1 || record[2] != r || record[3] != 1) return false;
    } else if (record[1] != 2 || record[3] < 3 ||
               // Summed in 64 bits: index + count can pass 2^32.
               std::uint64_t{record[2]} + record[3] > scene.clipVertices.size()) {
      return false;
    }
  }
  return true;
}

bool withinRecords(std::uint64_t offset, std::uint64_t count, std::size_t size) {
  return offset <= size && count <= size - offset;
}

// Every range a record names lies inside the array it indexes, so that no kernel thread walks
// past what the scene holds.
bool rangesAreInside(const GpuSceneInput& scene) {
  for (const PrototypeMeta& p : scene.prototypes) {
    if (!withinRecords(p.vertexOffset, p.vertexCount, scene.sceneVertices.size()) ||
        !withinRecords(p.lodOffset, p.lodCount, scene.sceneVertices.size()) ||
        p.lodCount > p.vertexCount) {
      return false;
    }
  }
  for (const ClipMeta& clip : scene.instanceClips) {
    if ((clip.flags & 1u) == 0) continue;
    if (clip.regionCount > kMaxClipRegionsPerInstance ||
        !withinRecords(clip.regionOffset, clip.regionCount, scene.clipRegions.size())) {
      return false;
    }
  }
  for (const ClipRegion& region : scene.clipRegions) {
    if (!withinRecords(region.vertexOffset, region.vertexCount, scene.clipVertices.size()))
      return false;
  }
  return true;
}

// A segment cut by a clip falls into at most one piece more than the clip has edges, and the
// raster kernel cuts it into at most 64 + 1; every piece needs its own two vertices.
std::uint64_t clipPieceFactor(const GpuSceneInput& scene, const ClipMeta& clip) {
  if ((clip.flags & 1u) == 0 || clip.regionCount == 0) return 1;
  std::uint64_t edges = 0;
  for (std::uint64_t r = clip.regionOffset;
       r < std::uint64_t{clip.regionOffset} + clip.regionCount && r < scene.clipRegions.size();
       ++r) {
    edges += scene.clipRegions[r].vertexCount;
  }
  return std::min<std::uint64_t>(edges, std::uint64_t{kMaxClipPiecesPerSegment}) + 1;
}

class SoftwareCompute final : public IComputeAccelerator {
 public:
  std::uint8_t kind() const override { return 1; }
  const char* name() const override { return kSoftwareComputeName; }
  bool isAvailable() override { return ensureDevice(); }
  bool supports(std::uint8_t capability) const override {
    return device_ != nullptr && capability < 4 && capability != 2;
  }

  bool fillSeries(const SeriesRequest& request, SeriesResult& result) override {
    if (!ensureDevice()) return false;
    const std::unique_lock lock = device_->tryLock();
    if (!lock.owns_lock()) return false;
    std::vector<double> x;
    std::vector<double> y;
    if (!series(request.firstX, request.spacing, request.xCount, x) ||
        !series(request.firstY, request.spacing, request.yCount, y)) {
      return false;
    }
    result.x = std::move(x);
    result.y = std::move(y);
    result.usedGpu = true;
    result.backendName = kSoftwareComputeName;
    return true;
  }

  bool sunDirections(std::span<const SunDirectionInput> inputs,
                     std::vector<SunSample>& samples) override {
    if (inputs.empty()) {
      samples.clear();
      return true;
    }
    if (!ensureDevice()) {
      samples.clear();
      return false;
    }
    const std::unique_lock lock = device_->tryLock();
    if (!lock.owns_lock() || inputs.size() > kMaxLinearThreads) return false;
    ComputeDevice& device = device_->device();
    std::vector<SolarIn> solar(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      solar[i] = {static_cast<float>(inputs[i].daysSinceJ2000),
                  static_cast<float>(inputs[i].latitude), static_cast<float>(inputs[i].longitude),
                  static_cast<float>(inputs[i].northOffset)};
    }
    const auto count = static_cast<std::uint32_t>(inputs.size());
    auto sampleBuffer = upload<SolarIn>(device, solar);
    auto directions = device.createBuffer(std::uint64_t{count} * 16, ComputeBufferUsage::kDefault);
    auto angles = device.createBuffer(std::uint64_t{count} * 8, ComputeBufferUsage::kDefault);
    const std::uint32_t constantWords[4] = {count, 0, 0, 0};
    auto constants =
        device.createBuffer(16, ComputeBufferUsage::kImmutable, std::span(constantWords));
    if (!sampleBuffer || !directions || !angles || !constants) return false;
    const auto c = device.shaderResource(*constants);
    const auto in = device.shaderResource(*sampleBuffer);
    const auto dirOut = device.unorderedAccess(*directions);
    const auto angleOut = device.unorderedAccess(*angles);
    if (!dispatchThreads(device, count,
                         [&](std::uint32_t i) { runSolarThread(i, c, in, dirOut, angleOut); }))
      return false;
    std::vector<std::uint32_t> dirWords;
    std::vector<std::uint32_t> angleWords;
    if (!readBack(*directions, dirWords) || !readBack(*angles, angleWords)) return false;
    samples.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t d = std::uint64_t{i} * 4;
      const std::uint64_t a = std::uint64_t{i} * 2;
      samples[i] = {loadFloat(dirWords, d), loadFloat(dirWords, d + 1), loadFloat(dirWords, d + 2),
                    loadFloat(angleWords, a), loadFloat(angleWords, a + 1)};
    }
    return true;
  }

  bool sceneMetadata(const GpuSceneInput& scene, SceneMetadataResult& result) override {
    result = SceneMetadataResult{};
    if (scene.seeds.empty()) {
      result.backendName = kSoftwareComputeName;
      result.usedGpu = true;
      return true;
    }
    if (!ensureDevice()) return false;
    const std::unique_lock lock = device_->tryLock();
    if (!lock.owns_lock()) return false;
    if (scene.prototypes.empty() || scene.prototypes.size() > kMaxSceneRecords ||
        scene.sceneVertices.size() > kMaxSceneRecords ||
        scene.clipRegions.size() > kMaxSceneRecords ||
        scene.clipVertices.size() > kMaxSceneRecords || scene.seeds.size() > kMaxLinearThreads) {
      return false;
    }
    if (!scene.instanceClips.empty() && scene.instanceClips.size() != scene.seeds.size())
      return false;
    std::vector<PaintRecord> paint;
    if (!paintRecordsOf(scene, paint) || !rangesAreInside(scene)) return false;

    ComputeDevice& device = device_->device();
    const auto seedCount = static_cast<std::uint32_t>(scene.seeds.size());
    SoftwareSceneUpload up;
    up.device = device_;
    up.seeds = upload<SceneSeed>(device, scene.seeds);
    up.prototypes = upload<PrototypeMeta>(device, scene.prototypes);
    if (!scene.sceneVertices.empty())
      up.sceneVertices = upload<SceneVertex>(device, scene.sceneVertices);
    up.instanceClips = scene.instanceClips.empty()
                           ? device.createImmutableBuffer(
                                 std::vector<std::uint32_t>(std::size_t{seedCount} * 4, 0u))
                           : upload<ClipMeta>(device, scene.instanceClips);
    up.clipRegions = upload<ClipRegion>(device, scene.clipRegions);
    up.clipVertices = upload<TopologyPoint>(device, scene.clipVertices);
    up.paintRecords = upload<PaintRecord>(device, paint);
    up.metadata = device.createBuffer(std::uint64_t{seedCount} * sizeof(SceneMeta),
                                      ComputeBufferUsage::kDefault);
    const std::uint32_t constantWords[4] = {floatWord(static_cast<float>(scene.frame.stepX)),
                                            floatWord(static_cast<float>(scene.frame.stepY)),
                                            seedCount, 0};
    auto constants =
        device.createBuffer(16, ComputeBufferUsage::kImmutable, std::span(constantWords));
    if (!up.seeds || !up.prototypes || (!scene.sceneVertices.empty() && !up.sceneVertices) ||
        !up.instanceClips || !up.clipRegions || !up.clipVertices || !up.paintRecords ||
        !up.metadata || !constants) {
      return false;
    }
    const auto c = device.shaderResource(*constants);
    const auto seeds = device.shaderResource(*up.seeds);
    const auto meta = device.unorderedAccess(*up.metadata);
    if (!dispatchThreads(device, seedCount,
                         [&](std::uint32_t i) { runSeedThread(i, c, seeds, meta); }))
      return false;
    const std::span<const std::uint32_t> metaWords = device.shaderResource(*up.metadata);
    std::vector<SceneMeta> metadata(seedCount);
    std::memcpy(static_cast<void*>(metadata.data()), metaWords.data(),
                std::size_t{seedCount} * sizeof(SceneMeta));

    up.paintRecordCount = static_cast<std::uint32_t>(paint.size());
    up.seedCount = seedCount;
    up.prototypeCount = static_cast<std::uint32_t>(scene.prototypes.size());
    up.sceneVertexCount = static_cast<std::uint32_t>(scene.sceneVertices.size());
    up.clipRegionCount = static_cast<std::uint32_t>(scene.clipRegions.size());
    up.clipVertexCount = static_cast<std::uint32_t>(scene.clipVertices.size());
    up.rasterCapacity = rasterVertexCapacity(scene);
    auto mirror = std::make_shared<SoftwareSceneMirror>(std::move(up));
    result.metadata = std::move(metadata);
    if (mirror->isReady()) result.mirror = std::move(mirror);
    result.backendName = kSoftwareComputeName;
    result.usedGpu = true;
    return true;
  }

 private:
  bool ensureDevice() {
    if (!device_) acquireSharedD3D11Device(device_);
    return device_ != nullptr;
  }

  bool readBack(const ComputeBuffer& buffer, std::vector<std::uint32_t>& words) {
    ComputeDevice& device = device_->device();
    auto staging = device.createBuffer(buffer.byteSize(), ComputeBufferUsage::kStaging);
    return staging && device.copy(*staging, buffer) && device.read(*staging, words);
  }

  // One axis of a series; an empty axis does no device work.
  bool series(double first, double spacing, std::uint32_t count, std::vector<double>& values) {
    values.clear();
    if (count == 0) return true;
    if (count > kMaxLinearThreads) return false;
    ComputeDevice& device = device_->device();
    auto output = device.createBuffer(std::uint64_t{count} * 4, ComputeBufferUsage::kDefault);
    const std::uint32_t constantWords[4] = {floatWord(static_cast<float>(first)),
                                            floatWord(static_cast<float>(spacing)), count, 0};
    auto constants =
        device.createBuffer(16, ComputeBufferUsage::kImmutable, std::span(constantWords));
    if (!output || !constants) return false;
    const auto c = device.shaderResource(*constants);
    const auto out = device.unorderedAccess(*output);
    if (!dispatchThreads(device, count, [&](std::uint32_t i) { runSeriesThread(i, c, out); }))
      return false;
    std::vector<std::uint32_t> words;
    if (!readBack(*output, words)) return false;
    values.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
      values[i] = loadFloat(words, i);
    return true;
  }

  std::shared_ptr<SharedComputeDevice> device_;
};

}  // namespace

std::uint32_t rasterVertexCapacity(const GpuSceneInput& scene) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < scene.seeds.size(); ++i) {
    const SceneSeed& seed = scene.seeds[i];
    if (seed.prototypeIndex >= scene.prototypes.size()) return 0;
    const PrototypeMeta& p = scene.prototypes[seed.prototypeIndex];
    std::uint64_t share = 0;
    if (p.kind == 0) {
      share = 4;
    } else if (p.kind == 1 && p.vertexCount >= 2) {
      const bool closed = (p.geometryFlags & 1u) != 0 && p.vertexCount >= 3;
      share = closed ? 2 * std::uint64_t{p.vertexCount} : 2 * (std::uint64_t{p.vertexCount} - 1);
    } else if (p.kind == 2) {
      share = kArcRasterVertices;
    }
    if (i < scene.instanceClips.size()) share *= clipPieceFactor(scene, scene.instanceClips[i]);
    sum += share;
    if (sum > kMaxRasterVertices) return 0;
  }
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, sum));
}

std::shared_ptr<IComputeAccelerator> makeSoftwareCompute() {
  return std::make_shared<SoftwareCompute>();
}

}  // namespace kv::compute
