// The GPU scene of an imported DWG, built in the background after its first CPU frame: the
// store a build is asked for, the pending build and the store it was started for.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "compute/dwg_gpu_scene_cache.h"

namespace kv::ui {

// Weak, so a closed drawing's store goes even while its build runs; the build holds its own
// reference.
struct DwgGpuSceneState {
  std::weak_ptr<DwgSemanticStore> dwgGpuBuildRequest;
  std::weak_ptr<DwgSemanticStore> dwgGpuBuildStore;
  std::future<std::shared_ptr<compute::DwgGpuSceneCache>> dwgGpuBuild;
  // The build itself; the real one on a scheduler of its own unless a test puts in its own.
  // Runs on the build's thread.
  std::function<std::shared_ptr<compute::DwgGpuSceneCache>(const DwgSemanticStore&)>
      dwgGpuSceneBuilder;
};

}  // namespace kv::ui
