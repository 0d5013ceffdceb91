// The machine's processors and memory, and the thread counts and byte budgets derived from them
// for parallel and GPU work.
#pragma once

#include <cstdint>

namespace kv::compute {

struct HostResources {
  std::uint32_t processorCount = 1;  // at least 1
  std::uint64_t totalPhysicalBytes = 0;
  std::uint64_t availablePhysicalBytes = 0;
};

struct WorkloadProfile {
  std::int32_t parallelMode = 0;  // 0 single thread, 1 fewer than 8 workers, 2 eight or more
  std::int32_t primaryThreads = 1;
  std::int32_t secondaryThreads = 1;
  std::uint64_t byteBudget = 0;
  std::uint64_t chunkBytes = 0;
  std::uint64_t smallBatchThreshold = 0;  // batches below it try the CPU first
  double budgetFactor = 1.0;
};

struct HostBudget {
  std::uint8_t level = 0;  // 0 adaptive, 1, 2, 3; other values take the defaults
  std::uint32_t workerCount = 1;
  std::uint64_t totalPhysicalBytes = 0;
  std::uint64_t memoryBudgetBytes = 0;
  double loadFraction = 0.0;  // 0 to 1, read by level 0

  WorkloadProfile workloadProfile() const;
};

// Reads the processor count and physical memory each time it is called.
HostResources probeHostResources();

// 1 for n of 0 or 1; otherwise llround(n * fraction) clamped to 1..n.
std::uint32_t clampedThreadCount(std::uint32_t n, double fraction);

}  // namespace kv::compute
