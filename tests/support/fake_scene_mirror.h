// A GPU scene mirror in direct-compositor mode that draws on the renderer's target the way a
// device would, straight into its pixels, and records every frame it was asked for; it stands in
// for the compute device's mirror in the scene tests.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "compute/dwg_gpu_scene_cache.h"
#include "platform/gfx/canvas.h"

namespace kv::test {

class FakeDirectSceneMirror final : public compute::IDwgSceneDeviceMirror,
                                    public compute::IWinD3D11SceneMirror {
 public:
  struct Frame {
    compute::DwgGpuSceneQuery query;
    compute::DwgSceneFrameParams params;
    std::vector<std::uint64_t> states;
  };

  bool isReady() const override { return ready; }
  std::uint64_t deviceBytes() const override { return 0; }
  const char* name() const override { return "fake direct compositor"; }
  std::uint32_t residencyLevel() const override { return ready ? 2 : 0; }
  std::uint64_t instanceBufferBytes() const override { return 0; }
  bool dispatchQuery(const compute::DwgGpuSceneQuery&) override { return !busy; }
  bool isDirectCompositor() const override { return direct; }
  // A busy device draws nothing, a failing one throws. Otherwise the square of 4 x 4 pixels about
  // the scissor's centre takes the colour of the first drawn state.
  bool drawFrame(platform::ImageCanvas& target, const compute::DwgGpuSceneQuery& query,
                 const compute::DwgSceneFrameParams& params,
                 std::span<const std::uint64_t> states) override {
    ++attempts;
    if (throws) throw std::runtime_error("the device failed");
    if (busy) return false;
    frames.push_back({query, params, {states.begin(), states.end()}});
    std::uint32_t colour = 0;
    bool any = false;
    for (const std::uint64_t state : states) {
      if (state == 0) continue;
      colour = static_cast<std::uint32_t>(state) & 0xFFFFFF;
      any = true;
      break;
    }
    if (!any) return true;
    cairo_surface_t* surface = target.cairoSurface();
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int cx =
        static_cast<int>((params.scissorLeft + params.scissorRight) / 2 * params.dpiScaleX);
    const int cy =
        static_cast<int>((params.scissorTop + params.scissorBottom) / 2 * params.dpiScaleY);
    for (int y = cy - 2; y < cy + 2; ++y) {
      for (int x = cx - 2; x < cx + 2; ++x) {
        if (x < 0 || y < 0 || x >= target.width() || y >= target.height()) continue;
        reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = 0xFF000000u | colour;
      }
    }
    return true;
  }

  bool ready = true;
  bool direct = true;
  bool busy = false;
  bool throws = false;
  int attempts = 0;
  std::vector<Frame> frames;
};

// A ready scene of the given prototypes drawn by a fake mirror.
inline std::shared_ptr<compute::DwgGpuSceneCache> fakeGpuScene(
    std::vector<compute::DwgGpuPrototypeSource> prototypes,
    std::shared_ptr<FakeDirectSceneMirror> mirror) {
  auto cache = std::make_shared<compute::DwgGpuSceneCache>();
  cache->mode = compute::DwgGpuSceneMode::Full;
  cache->prototypes = std::move(prototypes);
  cache->mirror = std::move(mirror);
  cache->gridBox = {-1000, -1000, 1000, 1000};
  cache->stepX = 2000.0 / 16777215.0;
  cache->stepY = 2000.0 / 8388607.0;
  return cache;
}

}  // namespace kv::test
