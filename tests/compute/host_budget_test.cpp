/*
 * Checks how worker count, level, memory and load become a workload profile, and how thread shares
 * are rounded and clamped. The profile tests build a budget with budgetOf and read the result of
 * workloadProfile, so their figures do not depend on the machine running them. Only the last test
 * asks the real host, so it can check bounds but no exact values.
 */
#include "compute/host_budget.h"

#include <gtest/gtest.h>

namespace kv::compute {
namespace {

constexpr std::uint64_t kMiB = 1024ull * 1024ull;

HostBudget budgetOf(std::uint32_t workers, std::uint8_t level, std::uint64_t memory,
                    double load = 0.0) {
  HostBudget budget;
  budget.level = level;
  budget.workerCount = workers;
  budget.memoryBudgetBytes = memory;
  budget.loadFraction = load;
  return budget;
}

TEST(WorkloadProfile, ThreadCountsFollowWorkersAndLevel) {
  struct Case {
    std::uint32_t workers;
    std::uint8_t level;
    std::int32_t mode, primary, secondary;
    std::uint64_t threshold;
    double factor;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 1, 96, 1.0},   {0, 0, 0, 1, 1, 96, 1.0},  // no workers counts as one
      {16, 0, 2, 10, 5, 96, 1.0}, {4, 3, 1, 3, 1, 32, 1.2}, {8, 1, 2, 2, 1, 256, 0.7},
      {8, 2, 2, 4, 2, 128, 0.9},  {8, 9, 2, 4, 2, 96, 1.0},  // an unknown level takes the defaults
  };
  for (const Case& c : cases) {
    const WorkloadProfile profile = budgetOf(c.workers, c.level, 1024 * kMiB).workloadProfile();
    // The cast to int makes the level print as a number; streamed as std::uint8_t it would come
    // out as a character.
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, level " << int{c.level});
    EXPECT_EQ(profile.parallelMode, c.mode);
    EXPECT_EQ(profile.primaryThreads, c.primary);
    EXPECT_EQ(profile.secondaryThreads, c.secondary);
    EXPECT_EQ(profile.smallBatchThreshold, c.threshold);
    EXPECT_DOUBLE_EQ(profile.budgetFactor, c.factor);
  }
}

TEST(WorkloadProfile, LoadShrinksTheAdaptiveLevel) {
  const WorkloadProfile busy = budgetOf(16, 0, 1024 * kMiB, 1.0).workloadProfile();
  EXPECT_EQ(busy.smallBatchThreshold, 288u);
  EXPECT_DOUBLE_EQ(busy.budgetFactor, 0.75);
  EXPECT_EQ(busy.primaryThreads, 4);  // llround(14 * 0.72 * 0.38)
}

TEST(WorkloadProfile, ByteBudgetHasAFloorButNeverExceedsTheMemoryBudget) {
  // The budget of 100 MiB is small enough that the 64 MiB floor decides the result. With 32 MiB of
  // memory the floor gives way, because the budget may not exceed what the host has.
  const WorkloadProfile floored = budgetOf(8, 1, 100 * kMiB).workloadProfile();
  EXPECT_EQ(floored.byteBudget, 64 * kMiB);
  EXPECT_GE(floored.chunkBytes, 4 * kMiB);

  EXPECT_EQ(budgetOf(8, 0, 32 * kMiB).workloadProfile().byteBudget, 32 * kMiB);
  // No memory figure counts as 512 MiB: 30 % of it.
  EXPECT_EQ(budgetOf(8, 9, 0).workloadProfile().byteBudget,
            static_cast<std::uint64_t>(512 * kMiB * 0.3));
  // A share above the cap is the cap.
  EXPECT_EQ(budgetOf(8, 1, 64ull * 1024 * kMiB).workloadProfile().byteBudget, 4096 * kMiB);
  // Chunks stay within 4 MiB and 64 MiB.
  EXPECT_EQ(budgetOf(1, 3, 64ull * 1024 * kMiB).workloadProfile().chunkBytes, 64 * kMiB);
}

TEST(ClampedThreadCount, RoundsAndClamps) {
  EXPECT_EQ(clampedThreadCount(0, 0.5), 1u);
  EXPECT_EQ(clampedThreadCount(1, 5.0), 1u);
  // 14 * 0.72 is 10.08, which rounds to 10. A share of 0.0 is lifted to one thread, and 3.0 would
  // ask for 42 but stops at the 14 available.
  EXPECT_EQ(clampedThreadCount(14, 0.72), 10u);
  EXPECT_EQ(clampedThreadCount(14, 0.0), 1u);
  EXPECT_EQ(clampedThreadCount(14, 3.0), 14u);
  // NaN has no meaningful rounding to an integer, so it must end as the minimum of one thread.
  EXPECT_EQ(clampedThreadCount(14, std::numeric_limits<double>::quiet_NaN()), 1u);
}

TEST(HostResources, ProbeReportsAtLeastOneProcessorAndSomeMemory) {
  const HostResources resources = probeHostResources();
  EXPECT_GE(resources.processorCount, 1u);
  EXPECT_GT(resources.availablePhysicalBytes, 0u);
  // A total of zero is tolerated, and the comparison is then skipped.
  if (resources.totalPhysicalBytes != 0) {
    EXPECT_LE(resources.availablePhysicalBytes, resources.totalPhysicalBytes);
  }
}

}  // namespace
}  // namespace kv::compute
