// Runs a kernel of one thread function over a one-axis dispatch of 64-thread groups on the
// compute device, a whole group per call so that no thread pays for an indirect call.
#pragma once

#include <algorithm>
#include <cstdint>

#include "compute/internal/compute_kernels.h"
#include "platform/compute/compute_device.h"

namespace kv::compute {

// One axis of groups covers at most this many threads.
inline constexpr std::uint64_t kMaxLinearThreads =
    std::uint64_t{platform::kMaxDispatchGroupsPerAxis} * kKernelGroupSize;

// kernel(first, count) for every group of ceil(threads / 64) groups (at least one), first being
// the group's first thread and count 64; threads past the count are in it too and must do
// nothing, as on a device. False beyond one axis of groups.
template <class GroupKernel>
bool dispatchThreadGroups(platform::ComputeDevice& device, std::uint64_t threads,
                          const GroupKernel& kernel) {
  if (threads > kMaxLinearThreads) return false;
  const auto groups = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, (threads + kKernelGroupSize - 1) / kKernelGroupSize));
  return device.dispatchGroups(
      groups, 1, 1, kKernelGroupSize,
      [&](const platform::ComputeThreadId& first, std::uint32_t count) { kernel(first.x, count); });
}

// kernel(i) for every thread i of the same groups.
template <class Kernel>
bool dispatchThreads(platform::ComputeDevice& device, std::uint64_t threads, const Kernel& kernel) {
  return dispatchThreadGroups(device, threads, [&](std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t t = 0; t < count; ++t)
      kernel(first + t);
  });
}

}  // namespace kv::compute
