// The GPU candidate of the scheduler. Its device would be made on first use; until a device back
// end exists here it is the case of a device that cannot be made: listed, never available, and
// every dispatch falls through to the CPU.
#include "compute/internal/d3d11_compute.h"

namespace kv::compute {
namespace {

class D3D11Compute final : public IComputeAccelerator {
 public:
  std::uint8_t kind() const override { return 1; }
  const char* name() const override { return "D3D11 Compute GPU"; }
  bool isAvailable() override { return false; }
  bool supports(std::uint8_t capability) const override {
    return capability == 0 || capability == kCapabilitySunDirections ||
           capability == kCapabilitySceneMetadata;
  }
  bool fillSeries(const SeriesRequest&, SeriesResult&) override { return false; }
  bool sunDirections(std::span<const SunDirectionInput>, std::vector<SunSample>&) override {
    return false;
  }
  bool sceneMetadata(const GpuSceneInput&, SceneMetadataResult&) override { return false; }
};

}  // namespace

std::shared_ptr<IComputeAccelerator> makeD3D11Compute() {
  return std::make_shared<D3D11Compute>();
}

}  // namespace kv::compute
