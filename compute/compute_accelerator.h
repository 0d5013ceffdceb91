// The interface of a compute back end and the records of its three bulk operations: arithmetic
// series, sun directions and the metadata of a GPU scene.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "compute/gpu_scene_records.h"
#include "compute/solar/sun_position.h"

namespace kv::compute {

// A GPU scene kept on the device by the back end that computed its metadata.
class IDwgSceneDeviceMirror;

// Capabilities a back end is asked for before an operation.
inline constexpr std::uint8_t kCapabilitySunDirections = 1;
inline constexpr std::uint8_t kCapabilitySceneMetadata = 3;

// The name every result of the deterministic CPU back end carries.
inline constexpr const char* kCpuAcceleratorName = "CPU deterministic fallback";

struct SeriesRequest {
  double firstX = 0.0;
  double firstY = 0.0;
  double spacing = 0.0;
  std::uint32_t xCount = 0;
  std::uint32_t yCount = 0;
};

struct SeriesResult {
  std::vector<double> x;
  std::vector<double> y;
  bool usedGpu = false;
  std::string backendName;
};

struct SceneMetadataResult {
  std::vector<SceneMeta> metadata;
  std::shared_ptr<IDwgSceneDeviceMirror> mirror;
  std::string backendName = kCpuAcceleratorName;
  bool usedGpu = false;
};

class IComputeAccelerator {
 public:
  virtual ~IComputeAccelerator() = default;
  // 0 CPU, 1 GPU (the dispatch also ranks a kind 2).
  virtual std::uint8_t kind() const = 0;
  virtual const char* name() const = 0;
  virtual bool isAvailable() = 0;
  virtual bool supports(std::uint8_t capability) const = 0;
  virtual bool fillSeries(const SeriesRequest& request, SeriesResult& result) = 0;
  virtual bool sunDirections(std::span<const SunDirectionInput> inputs,
                             std::vector<SunSample>& samples) = 0;
  virtual bool sceneMetadata(const GpuSceneInput& scene, SceneMetadataResult& result) = 0;
};

// The deterministic CPU back end, whose results every other back end must reproduce.
std::shared_ptr<IComputeAccelerator> makeCpuAccelerator();

// The CPU quantisation of a point relative to the scene centre: all zero when a step is not
// positive, else the clamped grid cell and the float residual.
TopologyPoint quantizeTopology(double x, double y, const TopologyFrame& frame);

}  // namespace kv::compute
