// The GPU scene of a quickly opened DWG drawing: its first frames are drawn from the semantic
// store on the CPU, then the scene is built in the background and installed for the composite
// once it is whole, its mirror ready, and its drawing still the active one.
#include <exception>

#include "app/app_window.h"
#include "compute/dwg_gpu_scene_cache.h"
#include "dwg/dwg_semantic_store.h"
#include "platform/log/debug_output.h"
#include "platform/process/thread_priority.h"
#include "render/screen/gpu_compositor_switch.h"

namespace kv::ui {
namespace {

// Drawings smaller than this draw fast enough on the CPU; larger ones than the policy's limit
// are left to the CPU canvas.
constexpr std::uint64_t kMinGpuSceneLeaves = 512;
constexpr compute::DwgGpuScenePolicy kWindowGpuScenePolicy{250000, 0x8000000};

}  // namespace

std::shared_ptr<compute::DwgGpuSceneCache> AppWindow::buildDwgGpuScene(
    const DwgSemanticStore& store) {
  platform::lowerCurrentThreadPriority();
  compute::ComputeScheduler scheduler;
  return compute::DwgGpuSceneCache::build(store, scheduler, kWindowGpuScenePolicy);
}

void AppWindow::requestDwgGpuScene() {
  if (!document.semanticStore || !render::dwgGpuCompositorEnabled()) return;
  dwgGpuBuilds.dwgGpuBuildRequest = document.semanticStore;
  host.setTimer(kTimerDwgGpuScene, kDwgGpuScenePollMs);
}

void AppWindow::pollDwgGpuScene() {
  if (dwgGpuBuilds.dwgGpuBuild.valid()) {
    if (dwgGpuBuilds.dwgGpuBuild.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    try {
      std::shared_ptr<compute::DwgGpuSceneCache> scene = dwgGpuBuilds.dwgGpuBuild.get();
      const std::shared_ptr<DwgSemanticStore> store = dwgGpuBuilds.dwgGpuBuildStore.lock();
      if (store && store == document.semanticStore && scene &&
          scene->mode == compute::DwgGpuSceneMode::Full && scene->mirror &&
          scene->mirror->isReady()) {
        document.dwgGpuScene = std::move(scene);
        invalidate();
      }
    } catch (const std::exception&) {
      platform::writeDebugOutput(
          "[Kalvenor] Deferred DWG GPU build failed; CPU canvas remains active.\n");
    }
    dwgGpuBuilds.dwgGpuBuildStore.reset();
  }
  const std::shared_ptr<DwgSemanticStore> store =
      std::exchange(dwgGpuBuilds.dwgGpuBuildRequest, {}).lock();
  const std::uint64_t leaves = store ? store->totalLeaves() : 0;
  if (store && store == document.semanticStore && !document.dwgGpuScene &&
      !pendingCadImport.valid() && leaves >= kMinGpuSceneLeaves &&
      leaves <= kWindowGpuScenePolicy.maxLeaves) {
    dwgGpuBuilds.dwgGpuBuildStore = store;
    dwgGpuBuilds.dwgGpuBuild =
        std::async(std::launch::async,
                   [store, build = dwgGpuBuilds.dwgGpuSceneBuilder] { return build(*store); });
    return;
  }
  host.killTimer(kTimerDwgGpuScene);
}

}  // namespace kv::ui
