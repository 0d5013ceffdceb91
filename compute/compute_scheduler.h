// Runs sun directions and GPU scene metadata on the back end that suits the batch, falling back
// to the deterministic CPU back end whenever a faster one is busy, unavailable or wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "compute/compute_accelerator.h"
#include "compute/host_budget.h"

namespace kv::compute {

class ComputeScheduler {
 public:
  // Probes the machine and lists the hardware GPU candidate and the software compute device
  // (unless KALVENOR_DISABLE_GPU_COMPUTE begins with 1, T, t, Y or y) before the CPU back end.
  ComputeScheduler();
  // The same with the given candidates in place of the GPU candidate; candidates of kind 0 are
  // not listed, the CPU back end always ends the list.
  explicit ComputeScheduler(std::vector<std::shared_ptr<IComputeAccelerator>> candidates);

  // The first result of the right length, else the CPU result; empty only for empty input.
  std::vector<SunSample> computeSunDirections(std::span<const SunDirectionInput> inputs);
  void computeSceneMetadata(const GpuSceneInput& scene, SceneMetadataResult& result);

  const std::vector<std::shared_ptr<IComputeAccelerator>>& accelerators() const {
    return accelerators_;
  }
  std::uint64_t generation() const { return generation_; }
  const HostBudget& budget() const { return budget_; }

 private:
  std::uint64_t generation_ = 0;
  HostBudget budget_;
  std::vector<std::shared_ptr<IComputeAccelerator>> accelerators_;
  std::shared_ptr<IComputeAccelerator> cpu_;
};

// Whether KALVENOR_DISABLE_GPU_COMPUTE keeps the GPU candidate out of new schedulers.
bool gpuComputeDisabledByEnvironment();

}  // namespace kv::compute
