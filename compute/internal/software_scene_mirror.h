// The GPU scene kept on the software compute device: the buffers of the metadata upload, the
// cull pass over a view box and, when its raster buffers exist, the direct compositor that draws
// the scene into the window's canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "compute/dwg_gpu_scene_cache.h"
#include "compute/internal/depth_line_drawer.h"
#include "platform/compute/compute_device.h"

namespace kv::compute {

class SharedComputeDevice;

// Viewport sides beyond the largest texture a device makes are refused.
inline constexpr std::uint32_t kMaxViewportSide = 16384;
// Raster vertices of a whole scene beyond which no direct compositor is made.
inline constexpr std::uint64_t kMaxRasterVertices = 0x1000000;

// What the back end uploaded for a scene; the mirror takes the buffers over.
struct SoftwareSceneUpload {
  std::shared_ptr<SharedComputeDevice> device;
  std::unique_ptr<platform::ComputeBuffer> paintRecords;
  std::unique_ptr<platform::ComputeBuffer> seeds;
  std::unique_ptr<platform::ComputeBuffer> metadata;
  std::unique_ptr<platform::ComputeBuffer> prototypes;
  std::unique_ptr<platform::ComputeBuffer> sceneVertices;
  std::unique_ptr<platform::ComputeBuffer> instanceClips;
  std::unique_ptr<platform::ComputeBuffer> clipRegions;
  std::unique_ptr<platform::ComputeBuffer> clipVertices;
  std::uint32_t paintRecordCount = 0;
  std::uint32_t seedCount = 0;
  std::uint32_t prototypeCount = 0;
  std::uint32_t sceneVertexCount = 0;
  std::uint32_t clipRegionCount = 0;
  std::uint32_t clipVertexCount = 0;
  std::uint32_t rasterCapacity = 0;
};

class SoftwareSceneMirror final : public IDwgSceneDeviceMirror, public IWinD3D11SceneMirror {
 public:
  explicit SoftwareSceneMirror(SoftwareSceneUpload upload);
  ~SoftwareSceneMirror() override;

  bool isReady() const override { return ready_; }
  std::uint64_t deviceBytes() const override;
  const char* name() const override;
  std::uint32_t residencyLevel() const override { return ready_ ? 2 : 0; }
  std::uint64_t instanceBufferBytes() const override;
  bool dispatchQuery(const DwgGpuSceneQuery& query) override;

  bool isDirectCompositor() const override { return direct_; }
  bool drawFrame(platform::ImageCanvas& target, const DwgGpuSceneQuery& query,
                 const DwgSceneFrameParams& frame,
                 std::span<const std::uint64_t> prototypeStates) override;

  // The instances the last cull found, in ascending order (a read-back for checks).
  std::vector<std::uint32_t> visibleInstances() const;
  // The vertex count of the last frame's draw arguments.
  std::uint32_t drawnVertexCount() const;
  // How often the depth buffer was made, which happens only when the viewport size changes.
  std::uint32_t depthTargetsMade() const { return depthTargetsMade_; }

 private:
  bool cull(const DwgGpuSceneQuery& query);
  bool uploadPrototypeStates(std::span<const std::uint64_t> states);
  void ensureDepthTarget(std::uint32_t width, std::uint32_t height);
  bool raster(const DwgGpuSceneQuery& query, const DwgSceneFrameParams& frame);

  SoftwareSceneUpload scene_;
  std::unique_ptr<platform::ComputeBuffer> visible_;
  std::unique_ptr<platform::ComputeBuffer> visibleCounter_;
  std::unique_ptr<platform::ComputeBuffer> cullConstants_;
  std::unique_ptr<platform::ComputeBuffer> rasterVertices_;
  std::unique_ptr<platform::ComputeBuffer> rasterCounter_;
  std::unique_ptr<platform::ComputeBuffer> drawArguments_;
  std::unique_ptr<platform::ComputeBuffer> rasterConstants_;
  std::unique_ptr<platform::ComputeBuffer> drawArgumentConstants_;
  std::unique_ptr<platform::ComputeBuffer> prototypeStates_;
  std::vector<std::uint64_t> cachedStates_;
  DepthTarget depth_;
  std::uint32_t depthTargetsMade_ = 0;
  bool ready_ = false;
  bool direct_ = false;
};

}  // namespace kv::compute
