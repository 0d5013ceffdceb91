// The GPU scene kept on the software compute device, its cull pass and its direct compositor.
#include "compute/internal/software_scene_mirror.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "compute/internal/kernel_dispatch.h"
#include "compute/internal/kernel_words.h"
#include "compute/internal/scene_raster_kernel.h"
#include "compute/shared_compute_device.h"

namespace kv::compute {
namespace {

using platform::ComputeBufferUsage;

}  // namespace

// Builds the mirror in two stages. Once the cull buffers exist ready_ is set, and queries work
// from then on. direct_ follows only when all five raster buffers exist too. A failure in the
// second stage leaves a mirror that can cull but not draw.
SoftwareSceneMirror::SoftwareSceneMirror(SoftwareSceneUpload upload) : scene_(std::move(upload)) {
  // sceneVertices is left out of this test because the upload leaves it null for a scene without
  // vertices; raster() then binds an empty span.
  if (!scene_.device || !scene_.paintRecords || !scene_.metadata || !scene_.seeds ||
      !scene_.prototypes || !scene_.instanceClips || !scene_.clipRegions || !scene_.clipVertices ||
      scene_.seedCount == 0) {
    return;
  }
  platform::ComputeDevice& device = scene_.device->device();
  // One word per seed, since a view box may meet every instance.
  visible_ = device.createBuffer(std::uint64_t{scene_.seedCount} * 4, ComputeBufferUsage::kDefault);
  cullConstants_ = device.createBuffer(kCullConstantWords * 4, ComputeBufferUsage::kDefault);
  visibleCounter_ = device.createBuffer(16, ComputeBufferUsage::kDefault);
  if (!visible_ || !cullConstants_ || !visibleCounter_) return;
  ready_ = true;
  // A capacity of 0 means that a seed named no prototype or that the vertex sum passed the limit,
  // so there is no buffer size to draw with.
  if (scene_.rasterCapacity == 0) return;
  rasterVertices_ = device.createBuffer(std::uint64_t{scene_.rasterCapacity} * sizeof(RasterVertex),
                                        ComputeBufferUsage::kDefault);
  rasterCounter_ = device.createBuffer(16, ComputeBufferUsage::kDefault);
  drawArguments_ = device.createBuffer(16, ComputeBufferUsage::kDefault);
  rasterConstants_ = device.createBuffer(kRasterConstantWords * 4, ComputeBufferUsage::kDefault);
  drawArgumentConstants_ = device.createBuffer(16, ComputeBufferUsage::kDefault);
  direct_ = rasterVertices_ && rasterCounter_ && drawArguments_ && rasterConstants_ &&
            drawArgumentConstants_;
}

SoftwareSceneMirror::~SoftwareSceneMirror() = default;

std::uint64_t SoftwareSceneMirror::deviceBytes() const {
  if (!ready_) return 0;
  // Worked out from the record counts rather than asked of the buffers. With 10 seeds, 2
  // prototypes, 4 scene vertices, no clips and 10 paint records it gives 64 + 1320 + 192 + 224 =
  // 1800; a raster capacity of 100 adds 16 * 104 = 1664. The casts keep each product and the sum
  // in 64 bits.
  std::uint64_t bytes = 64 + 132 * std::uint64_t{scene_.seedCount} +
                        96 * std::uint64_t{scene_.prototypeCount} +
                        16 * (std::uint64_t{scene_.sceneVertexCount} + scene_.clipRegionCount +
                              scene_.clipVertexCount + scene_.paintRecordCount);
  if (direct_) bytes += 16 * (std::uint64_t{scene_.rasterCapacity} + 4);
  return bytes;
}

const char* SoftwareSceneMirror::name() const {
  return direct_ ? "Software direct compositor (rebased FP32)" : "Software topology compute scene";
}

std::uint64_t SoftwareSceneMirror::instanceBufferBytes() const {
  return ready_ ? 16 * std::uint64_t{scene_.paintRecordCount} : 0;
}

// Takes the device lock and leaves the work to cull(), which takes none itself because drawFrame()
// calls it with the lock already held. Without the lock the query returns false.
bool SoftwareSceneMirror::dispatchQuery(const DwgGpuSceneQuery& query) {
  if (!scene_.device) return false;
  const std::unique_lock lock = scene_.device->tryLock();
  return lock.owns_lock() && cull(query);
}

bool SoftwareSceneMirror::cull(const DwgGpuSceneQuery& query) {
  // The negated comparisons turn away NaN as well as negative extents; a box of zero width or
  // height passes.
  if (!ready_ || !(query.halfWidth >= 0.0f) || !(query.halfHeight >= 0.0f)) return false;
  platform::ComputeDevice& device = scene_.device->device();
  // The order is the layout the cull kernel reads by position, so a word moved here must move
  // there too.
  const std::uint32_t constants[kCullConstantWords] = {query.centreTopology[0],
                                                       query.centreTopology[1],
                                                       floatWord(query.centreResidualX),
                                                       floatWord(query.centreResidualY),
                                                       scene_.seedCount,
                                                       floatWord(query.stepX),
                                                       floatWord(query.stepY),
                                                       floatWord(query.halfWidth),
                                                       floatWord(query.halfHeight),
                                                       floatWord(query.tolerance),
                                                       0,
                                                       0};
  if (!device.update(*cullConstants_, constants)) return false;
  const std::span<const std::uint32_t> constantWords = device.shaderResource(*cullConstants_);
  const std::span<const std::uint32_t> metadata = device.shaderResource(*scene_.metadata);
  const std::span<std::uint32_t> visible = device.unorderedAccess(*visible_);
  // One counter shared by all groups, captured by reference; each group reserves its slots in it
  // with an atomic add. The order of the list therefore depends on which group gets there first.
  std::uint32_t appended = 0;
  if (!dispatchThreadGroups(
          device, scene_.seedCount, [&](std::uint32_t first, std::uint32_t threads) {
            runCullGroup(first, threads, constantWords, metadata, visible, appended);
          })) {
    return false;
  }
  // The clamp keeps the stored count within visible_, which has seedCount words, so
  // visibleInstances() can use it as an end offset unchecked.
  const std::uint32_t counter[4] = {std::min(appended, scene_.seedCount), 0, 0, 0};
  return device.update(*visibleCounter_, counter);
}

std::vector<std::uint32_t> SoftwareSceneMirror::visibleInstances() const {
  if (!ready_) return {};
  const platform::ComputeDevice& device = scene_.device->device();
  const std::span<const std::uint32_t> counter = device.shaderResource(*visibleCounter_);
  const std::span<const std::uint32_t> visible = device.shaderResource(*visible_);
  std::vector<std::uint32_t> found(visible.begin(), visible.begin() + counter[0]);
  // Sorting removes the chance order in which groups took their slots: a count of 3 over {7, 2, 5}
  // returns {2, 5, 7}.
  std::sort(found.begin(), found.end());
  return found;
}

std::uint32_t SoftwareSceneMirror::drawnVertexCount() const {
  if (!direct_) return 0;
  return scene_.device->device().shaderResource(*drawArguments_)[0];
}

// Needs exactly one state per prototype. The upload is skipped when the states equal those already
// on the device, and the buffer is reused while its size still fits.
bool SoftwareSceneMirror::uploadPrototypeStates(std::span<const std::uint64_t> states) {
  if (states.empty() || states.size() != scene_.prototypeCount) return false;
  if (prototypeStates_ &&
      std::equal(states.begin(), states.end(), cachedStates_.begin(), cachedStates_.end())) {
    return true;
  }
  std::vector<std::uint32_t> words(states.size() * 2);
  // Each 64-bit state becomes two consecutive words in host byte order: on a little-endian machine
  // 0x0000000100000002 is stored as 2, then 1.
  std::memcpy(words.data(), states.data(), states.size() * sizeof(std::uint64_t));
  platform::ComputeDevice& device = scene_.device->device();
  if (prototypeStates_ && prototypeStates_->wordCount() == words.size()) {
    if (!device.update(*prototypeStates_, words)) return false;
  } else {
    prototypeStates_ = device.createBuffer(words.size() * 4, ComputeBufferUsage::kDefault);
    if (!prototypeStates_ || !device.update(*prototypeStates_, words)) {
      // Dropping the buffer makes the next call upload again, since the cache shortcut above needs
      // one to be present.
      prototypeStates_.reset();
      return false;
    }
  }
  // Written only after a successful upload, so a cache match means the buffer holds these states.
  // raster() also takes its state count from here.
  cachedStates_.assign(states.begin(), states.end());
  return true;
}

// Reallocates only when the viewport size changes, so depthTargetsMade_ counts targets, not
// frames.
void SoftwareSceneMirror::ensureDepthTarget(std::uint32_t width, std::uint32_t height) {
  if (depth_.width == width && depth_.height == height && !depth_.depth.empty()) return;
  depth_.depth.assign(std::size_t{width} * height, 1.0f);
  depth_.width = width;
  depth_.height = height;
  ++depthTargetsMade_;
}

// Relies on drawFrame() having run cull() and uploadPrototypeStates() first: it binds the visible
// list and its counter, and dereferences prototypeStates_. Width and height must not be zero, as
// both are divisors below.
bool SoftwareSceneMirror::raster(const DwgGpuSceneQuery& query, const DwgSceneFrameParams& frame) {
  platform::ComputeDevice& device = scene_.device->device();
  const float width = static_cast<float>(frame.viewportWidth);
  const float height = static_cast<float>(frame.viewportHeight);
  std::uint32_t constants[kRasterConstantWords] = {};
  constants[kRcCentreWord0] = query.centreTopology[0];
  constants[kRcCentreWord1] = query.centreTopology[1];
  constants[kRcCentreResidualX] = floatWord(query.centreResidualX);
  constants[kRcCentreResidualY] = floatWord(query.centreResidualY);
  constants[kRcInstanceCount] = scene_.seedCount;
  constants[kRcStepX] = floatWord(query.stepX);
  constants[kRcStepY] = floatWord(query.stepY);
  constants[kRcZoom] = floatWord(frame.zoom);
  constants[kRcDpiX] = floatWord(frame.dpiScaleX);
  constants[kRcDpiY] = floatWord(frame.dpiScaleY);
  constants[kRcNdcPerDipX] = floatWord(2.0f * frame.dpiScaleX / width);
  constants[kRcNdcPerDipY] = floatWord(2.0f * frame.dpiScaleY / height);
  // Together with the scale above, this maps DIPs to the range -1 to 1. For width 800, DPI scale 2
  // and centreX 100, the scale is 4 / 800 = 0.005 and the bias (400 - 800) / 800 = -0.5. The y
  // bias is negated because normalised y points up while viewport y points down.
  constants[kRcNdcBiasX] = floatWord((2.0f * frame.centreX * frame.dpiScaleX - width) / width);
  constants[kRcNdcBiasY] = floatWord(-(2.0f * frame.centreY * frame.dpiScaleY - height) / height);
  constants[kRcCapacity] = scene_.rasterCapacity;
  constants[kRcStateCount] = static_cast<std::uint32_t>(cachedStates_.size());
  constants[kRcEditFlags] = frame.editFlags;
  constants[kRcEditPad] = frame.editPad;
  constants[kRcEditGroupLow] = frame.editTargetGroupLow;
  constants[kRcEditGroupHigh] = frame.editTargetGroupHigh;
  // The counter must restart at 0 because the groups reserve vertices by adding to it; otherwise
  // this frame's would land after the last frame's.
  if (!device.update(*rasterConstants_, constants) || !device.clear(*rasterCounter_, 0))
    return false;

  SceneRasterBindings b;
  b.constants = device.shaderResource(*rasterConstants_);
  b.visible = device.shaderResource(*visible_);
  b.seeds = device.shaderResource(*scene_.seeds);
  b.prototypes = device.shaderResource(*scene_.prototypes);
  if (scene_.sceneVertices) b.sceneVertices = device.shaderResource(*scene_.sceneVertices);
  b.visibleCounter = device.shaderResource(*visibleCounter_);
  b.prototypeStates = device.shaderResource(*prototypeStates_);
  b.instanceClips = device.shaderResource(*scene_.instanceClips);
  b.clipRegions = device.shaderResource(*scene_.clipRegions);
  b.clipVertices = device.shaderResource(*scene_.clipVertices);
  b.paintRecords = device.shaderResource(*scene_.paintRecords);
  b.rasterVertices = device.unorderedAccess(*rasterVertices_);
  b.rasterCounter = device.unorderedAccess(*rasterCounter_);
  // Covers seedCount slots, the most a cull can leave, and hands the kernel the visible counter as
  // a binding.
  if (!dispatchThreadGroups(
          device, scene_.seedCount,
          [&](std::uint32_t first, std::uint32_t threads) { runRasterGroup(first, threads, b); })) {
    return false;
  }
  // The capacity bounds the draw: a counter of 130 with a capacity of 100 gives 100 vertices.
  const std::uint32_t argumentConstants[4] = {scene_.rasterCapacity, 0, 0, 0};
  if (!device.update(*drawArgumentConstants_, argumentConstants)) return false;
  runDrawArgumentsThread(device.shaderResource(*rasterCounter_),
                         device.shaderResource(*drawArgumentConstants_),
                         device.unorderedAccess(*drawArguments_));
  return true;
}

// Holds the device lock for the whole frame, because cull, raster and the final draw share the
// mirror's buffers and depth target. Each check or pass that fails returns false before the target
// is drawn to.
bool SoftwareSceneMirror::drawFrame(platform::ImageCanvas& target, const DwgGpuSceneQuery& query,
                                    const DwgSceneFrameParams& frame,
                                    std::span<const std::uint64_t> prototypeStates) {
  if (!scene_.device) return false;
  const std::unique_lock lock = scene_.device->tryLock();
  if (!lock.owns_lock() || !direct_) return false;
  const std::uint32_t width = frame.viewportWidth;
  const std::uint32_t height = frame.viewportHeight;
  if (width == 0 || height == 0 || width > kMaxViewportSide || height > kMaxViewportSide)
    return false;
  // NaN fails the first comparison; infinity passes it and needs the second test.
  if (!(frame.zoom > 0.0f) || !std::isfinite(frame.zoom)) return false;
  ensureDepthTarget(width, height);
  // The order matters: raster() reads what the two calls before it wrote, and short-circuiting
  // stops at the first failure.
  if (!cull(query) || !uploadPrototypeStates(prototypeStates) || !raster(query, frame))
    return false;

  // Left and top round down, right and bottom round up, so partly covered pixels stay inside. At
  // scale 1.5, a left of 10.3 becomes 15.45 and then 15, while a right of 20.3 becomes 30.45 and
  // then 31.
  const auto scaled = [](float value, float scale, bool up, std::int64_t lo, std::int64_t hi) {
    const float v = up ? std::ceil(value * scale) : std::floor(value * scale);
    return static_cast<std::int32_t>(clampedRound(v, lo, hi));
  };
  PixelRect scissor;
  scissor.left = scaled(frame.scissorLeft, frame.dpiScaleX, false, 0, width);
  scissor.top = scaled(frame.scissorTop, frame.dpiScaleY, false, 0, height);
  // The lower bound is the left edge just computed, so a reversed scissor collapses to zero width
  // instead of a negative one; the bottom does the same with the top.
  scissor.right = scaled(frame.scissorRight, frame.dpiScaleX, true, scissor.left, width);
  scissor.bottom = scaled(frame.scissorBottom, frame.dpiScaleY, true, scissor.top, height);

  platform::ComputeDevice& device = scene_.device->device();
  // Read from the draw arguments rather than the raster counter, which can exceed the vertices the
  // buffer holds.
  const std::uint32_t vertexCount = device.shaderResource(*drawArguments_)[0];
  return drawDepthTestedLines(device, device.shaderResource(*rasterVertices_), vertexCount, scissor,
                              depth_, target);
}

}  // namespace kv::compute
