/*
 * Keeps a list of compute back ends and chooses among them by batch size. Both compute calls rank
 * the back ends by kind, try them in three passes from the best rank to the worst, and return the
 * first result that has one entry per input. Back ends that are unavailable, lack the capability
 * or fail are passed over, and a direct call to the CPU back end closes both searches. The
 * constructor settles the list and the budget whose threshold separates small batches from large
 * ones.
 */
#include "compute/compute_scheduler.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "compute/internal/d3d11_compute.h"
#include "compute/internal/software_compute.h"
#include "core/diagnostics/diagnostic_switch.h"

namespace kv::compute {
namespace {

std::atomic<std::uint64_t> generationCounter{1};

// The atomic add gives callers on different threads different numbers, so two schedulers do not
// share a generation.
std::uint64_t nextGeneration() {
  return generationCounter.fetch_add(1);
}

HostBudget probedBudget() {
  const HostResources resources = probeHostResources();
  HostBudget budget;
  budget.level = 0;
  budget.workerCount = std::max<std::uint32_t>(1, resources.processorCount);
  budget.totalPhysicalBytes = resources.totalPhysicalBytes;
  budget.memoryBudgetBytes = resources.availablePhysicalBytes;
  budget.loadFraction = 0.0;
  return budget;
}

std::vector<std::shared_ptr<IComputeAccelerator>> defaultCandidates() {
  if (gpuComputeDisabledByEnvironment()) return {};
  return {makeD3D11Compute(), makeSoftwareCompute()};
}

// The lower rank is tried first: small batches go through the kinds in the order 0, 1, 2 and large
// ones in the order 2, 1, 0.
int sunRank(std::uint8_t kind, bool small) {
  if ((small && kind == 0) || (!small && kind == 2)) return 0;
  return kind == 1 ? 1 : 2;
}

// Small batches rank as for the sun, but large ones go 1, 2, 0, so kind 1 comes before kind 2
// here.
int sceneRank(std::uint8_t kind, bool small) {
  if (small) return kind == 0 ? 0 : (kind == 1 ? 1 : 2);
  return kind == 1 ? 0 : (kind == 2 ? 1 : 2);
}

}  // namespace

bool gpuComputeDisabledByEnvironment() {
  return switchValueSaysYes(std::getenv("KALVENOR_DISABLE_GPU_COMPUTE"));
}

ComputeScheduler::ComputeScheduler() : ComputeScheduler(defaultCandidates()) {}

ComputeScheduler::ComputeScheduler(std::vector<std::shared_ptr<IComputeAccelerator>> candidates)
    : generation_(nextGeneration()), budget_(probedBudget()), cpu_(makeCpuAccelerator()) {
  for (auto& candidate : candidates) {
    if (!candidate || candidate->kind() == 0) continue;
    accelerators_.push_back(std::move(candidate));
    // Each listed candidate draws a new number and the last one stays; two listed candidates use
    // up three numbers.
    generation_ = nextGeneration();
  }
  accelerators_.push_back(cpu_);
}

std::vector<SunSample> ComputeScheduler::computeSunDirections(
    std::span<const SunDirectionInput> inputs) {
  const bool small = inputs.size() < budget_.workloadProfile().smallBatchThreshold;
  std::vector<SunSample> samples;
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& accelerator : accelerators_) {
      if (sunRank(accelerator->kind(), small) != pass) continue;
      if (!accelerator->isAvailable() || !accelerator->supports(kCapabilitySunDirections)) continue;
      if (accelerator->sunDirections(inputs, samples) && samples.size() == inputs.size())
        return samples;
      // A failed try may leave partial samples, which must not reach the next back end.
      samples.clear();
    }
  }
  cpu_->sunDirections(inputs, samples);
  return samples;
}

void ComputeScheduler::computeSceneMetadata(const GpuSceneInput& scene,
                                            SceneMetadataResult& result) {
  const bool small = scene.seeds.size() < budget_.workloadProfile().smallBatchThreshold;
  result = SceneMetadataResult{};
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& accelerator : accelerators_) {
      if (sceneRank(accelerator->kind(), small) != pass) continue;
      if (!accelerator->isAvailable() || !accelerator->supports(kCapabilitySceneMetadata)) continue;
      // Each try fills its own attempt, so a failed one leaves no trace in result.
      SceneMetadataResult attempt;
      if (accelerator->sceneMetadata(scene, attempt) &&
          attempt.metadata.size() == scene.seeds.size()) {
        attempt.backendName = accelerator->name();
        attempt.usedGpu = accelerator->kind() == 1;
        result = std::move(attempt);
        return;
      }
    }
  }
  cpu_->sceneMetadata(scene, result);
}

}  // namespace kv::compute
