// The compute back end on the software device.
#include "compute/internal/software_compute.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "compute/internal/compute_kernels.h"
#include "compute/internal/kernel_dispatch.h"
#include "compute/internal/kernel_words.h"
#include "compute/internal/scene_raster_kernel.h"
#include "compute/internal/software_scene_mirror.h"
#include "compute/shared_compute_device.h"
#include "platform/compute/compute_device.h"
#include "platform/compute/word_block.h"

namespace kv::compute {
namespace {

using platform::ComputeBuffer;
using platform::ComputeBufferUsage;
using platform::ComputeDevice;

constexpr std::uint64_t kMaxPaintRecords = 0x0fffffffull;
constexpr std::uint32_t kArcRasterVertices = 1024;

// The records as an immutable buffer, copied once from the caller's array; an empty array
// uploads one zero record, as a device binds no empty buffer.
template <class Record>
std::unique_ptr<ComputeBuffer> upload(ComputeDevice& device, std::span<const Record> records) {
  static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) % 4 == 0);
  if (records.empty())
    return device.createImmutableBuffer(std::vector<std::uint32_t>(kRecordWords<Record>, 0u));
  const std::span<const std::uint32_t> words(reinterpret_cast<const std::uint32_t*>(records.data()),
                                             records.size() * kRecordWords<Record>);
  return device.createBuffer(words.size_bytes(), ComputeBufferUsage::kImmutable, words);
}

// Whether the scene's paint records keep the rules of a valid scene. A scene without them paints
// seed i as instance record {i + 1, 1, i, 1}, valid while every seed has its own paint order.
bool paintRecordsValid(const GpuSceneInput& scene) {
  const std::size_t seeds = scene.seeds.size();
  const std::vector<PaintRecord>& records = scene.paintRecords;
  if (records.empty()) return seeds <= kMaxPaintOrder;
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

// Writes zeros over memory not yet written, spread over the device's threads, so that page
// faults are taken in parallel rather than one after another by a single writer.
void prefault(ComputeDevice& device, void* data, std::size_t bytes) {
  constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
  platform::preferHugePages(data, bytes);
  auto* const bytesOut = static_cast<unsigned char*>(data);
  const std::size_t chunks = (bytes + kChunkBytes - 1) / kChunkBytes;
  if (chunks > kMaxLinearThreads || chunks <= 1) return;
  dispatchThreads(device, chunks, [&](std::uint32_t chunk) {
    const std::size_t first = std::size_t{chunk} * kChunkBytes;
    if (first < bytes) std::memset(bytesOut + first, 0, std::min(kChunkBytes, bytes - first));
  });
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
    const auto count = static_cast<std::uint32_t>(inputs.size());
    std::vector<std::uint32_t> solarWords(std::size_t{count} * kRecordWords<SolarIn>);
    for (std::uint32_t i = 0; i < count; ++i) {
      const SolarIn in{
          static_cast<float>(inputs[i].daysSinceJ2000), static_cast<float>(inputs[i].latitude),
          static_cast<float>(inputs[i].longitude), static_cast<float>(inputs[i].northOffset)};
      std::memcpy(solarWords.data() + std::size_t{i} * kRecordWords<SolarIn>, &in, sizeof(in));
    }
    auto sampleBuffer = device.createImmutableBuffer(std::move(solarWords));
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
    // Each thread reads its own outputs back while they are in its cache, instead of a staging
    // copy and a second pass over the whole batch.
    std::vector<SunSample> out(count);
    if (!dispatchThreads(device, count, [&](std::uint32_t i) {
          runSolarThread(i, c, in, dirOut, angleOut);
          if (i >= count) return;
          const std::uint64_t d = std::uint64_t{i} * 4;
          const std::uint64_t a = std::uint64_t{i} * 2;
          out[i] = {loadFloat(dirOut, d), loadFloat(dirOut, d + 1), loadFloat(dirOut, d + 2),
                    loadFloat(angleOut, a), loadFloat(angleOut, a + 1)};
        })) {
      return false;
    }
    samples = std::move(out);
    return true;
  }

  bool sceneMetadata(const GpuSceneInput& scene, SceneMetadataResult& result) override {
    // The last result's memory is written again, as the CPU back end does, rather than fresh
    // pages that each cost a fault.
    std::vector<SceneMeta> metadata = std::move(result.metadata);
    metadata.clear();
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
    if (!paintRecordsValid(scene) || !rangesAreInside(scene)) return false;

    ComputeDevice& device = device_->device();
    const auto seedCount = static_cast<std::uint32_t>(scene.seeds.size());
    const bool ownPaintRecords = scene.paintRecords.empty();
    SoftwareSceneUpload up;
    up.device = device_;
    up.seeds = upload<SceneSeed>(device, scene.seeds);
    up.prototypes = upload<PrototypeMeta>(device, scene.prototypes);
    if (!scene.sceneVertices.empty())
      up.sceneVertices = upload<SceneVertex>(device, scene.sceneVertices);
    // Without clips every seed reads the zero record: one stands for all, as reads past a
    // buffer give 0.
    up.instanceClips = upload<ClipMeta>(device, scene.instanceClips);
    up.clipRegions = upload<ClipRegion>(device, scene.clipRegions);
    up.clipVertices = upload<TopologyPoint>(device, scene.clipVertices);
    // The seed pass writes a scene's own paint records beside the metadata.
    up.paintRecords =
        ownPaintRecords ? device.createOutputBuffer(std::uint64_t{seedCount} * sizeof(PaintRecord))
                        : upload<PaintRecord>(device, scene.paintRecords);
    up.metadata = device.createOutputBuffer(std::uint64_t{seedCount} * sizeof(SceneMeta));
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
    const std::span<std::uint32_t> paintWords =
        ownPaintRecords ? device.unorderedAccess(*up.paintRecords) : std::span<std::uint32_t>();
    // The result is as large as the seeds' uploads. Pages it does not have yet are first
    // written by the device's threads, in huge pages where the system gives them, before the
    // vector fills it in order.
    if (metadata.capacity() < seedCount) {
      metadata = std::vector<SceneMeta>();
      metadata.reserve(seedCount);
      prefault(device, metadata.data(), std::size_t{seedCount} * sizeof(SceneMeta));
    }
    metadata.resize(seedCount);
    if (!dispatchThreads(device, seedCount, [&](std::uint32_t i) {
          runSeedThread(i, c, seeds, meta);
          if (i >= seedCount) return;
          // Read back while the record is in this thread's cache.
          std::memcpy(static_cast<void*>(&metadata[i]),
                      meta.data() + std::size_t{i} * kRecordWords<SceneMeta>, sizeof(SceneMeta));
          if (ownPaintRecords) storeRecord(paintWords, i, PaintRecord{i + 1, 1, i, 1});
        })) {
      return false;
    }

    up.paintRecordCount =
        ownPaintRecords ? seedCount : static_cast<std::uint32_t>(scene.paintRecords.size());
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
