/*
 * Reads the machine's processors and memory, and turns a budget's level, load, worker count and
 * memory into thread counts, a byte budget and a chunk size. The level picks a row of fractions
 * and caps; the fractions scale the usable workers and the memory, and the results are then
 * clamped. The probe and the profile share no state here: a caller has to carry the probed figures
 * into the budget.
 */
#include "compute/host_budget.h"

#include <algorithm>
#include <cmath>

#include "platform/sysinfo/host_facts.h"

namespace kv::compute {
namespace {

constexpr std::uint64_t kMiB = 1024ull * 1024ull;
constexpr std::uint64_t kGiB = 1024ull * kMiB;
// Used when the machine does not say how much memory it has.
constexpr std::uint64_t kDefaultMemoryBytes = 512 * kMiB;
// No byte budget goes below this unless the memory budget itself is smaller.
constexpr std::uint64_t kByteBudgetFloor = 64 * kMiB;
constexpr std::uint64_t kMinChunkBytes = 4 * kMiB;
constexpr std::uint64_t kMaxChunkBytes = 64 * kMiB;

struct LevelShares {
  double threadFraction;
  double memoryFraction;
  std::uint64_t byteCap;
  std::uint64_t smallBatchThreshold;
  double budgetFactor;
};

LevelShares sharesFor(std::uint8_t level, double load) {
  switch (level) {
    case 0:
      // From load 0 to 1 the thread fraction falls from 0.72 to about 0.27, the memory fraction
      // from 0.3 to 0.15 and the budget factor from 1.0 to 0.75, while the small-batch threshold
      // rises from 96 to 288.
      return {0.72 * (1.0 - 0.62 * load), 0.3 * (1.0 - 0.5 * load), 16 * kGiB,
              static_cast<std::uint64_t>(96.0 + 192.0 * load), 1.0 - 0.25 * load};
    case 1:
      return {0.35, 0.15, 4 * kGiB, 256, 0.7};
    case 2:
      return {0.6, 0.25, 8 * kGiB, 128, 0.9};
    case 3:
      return {1.0, 0.5, 64 * kGiB, 32, 1.2};
    default:
      return {0.72, 0.3, 16 * kGiB, 96, 1.0};
  }
}

}  // namespace

std::uint32_t clampedThreadCount(std::uint32_t n, double fraction) {
  if (n <= 1) return 1;
  const double scaled = static_cast<double>(n) * fraction;
  // NaN and out-of-range products clamp instead of reaching llround's undefined results.
  if (!(scaled >= 1.0)) return 1;
  if (scaled >= static_cast<double>(n)) return n;
  return static_cast<std::uint32_t>(std::clamp<long long>(std::llround(scaled), 1, n));
}

WorkloadProfile HostBudget::workloadProfile() const {
  const std::uint32_t workers = std::max<std::uint32_t>(1, workerCount);
  WorkloadProfile profile;
  profile.parallelMode = workers == 1 ? 0 : (workers < 8 ? 1 : 2);
  // The mode doubles as the number of workers held back: 8 workers leave 6 usable, 2 leave 1.
  const std::uint32_t usable =
      std::max<std::uint32_t>(1, workers - static_cast<std::uint32_t>(profile.parallelMode));

  const LevelShares shares = sharesFor(level, loadFraction);
  profile.primaryThreads =
      static_cast<std::int32_t>(clampedThreadCount(usable, shares.threadFraction));
  profile.secondaryThreads = static_cast<std::int32_t>(
      clampedThreadCount(usable, std::max(0.2, 0.45 * shares.threadFraction)));

  const std::uint64_t memory = memoryBudgetBytes == 0 ? kDefaultMemoryBytes : memoryBudgetBytes;
  const auto share =
      static_cast<std::uint64_t>(static_cast<double>(memory) * shares.memoryFraction);
  const std::uint64_t wanted =
      share > shares.byteCap ? shares.byteCap : std::max(share, kByteBudgetFloor);
  // The floor can exceed the memory there is, so memory has the last word: 32 MiB of it gives a 32
  // MiB budget.
  profile.byteBudget = std::min(memory, wanted);
  // Aims at four chunks per primary thread: 4 GiB over 4 threads gives 256 MiB, which the upper
  // limit cuts to 64 MiB.
  profile.chunkBytes = std::clamp<std::uint64_t>(
      profile.byteBudget /
          std::max<std::uint64_t>(1, 4 * static_cast<std::uint64_t>(profile.primaryThreads)),
      kMinChunkBytes, kMaxChunkBytes);
  profile.smallBatchThreshold = shares.smallBatchThreshold;
  profile.budgetFactor = shares.budgetFactor;
  return profile;
}

HostResources probeHostResources() {
  HostResources resources;
  resources.processorCount = platform::usableProcessorCount();
  if (const auto memory = platform::readPhysicalMemory()) {
    resources.totalPhysicalBytes = memory->totalBytes;
    resources.availablePhysicalBytes = memory->availableBytes;
  }
  // Zero means the free amount is unknown; half the total stands in for it, or the default if the
  // total is unknown too.
  if (resources.availablePhysicalBytes == 0) {
    resources.availablePhysicalBytes =
        resources.totalPhysicalBytes != 0 ? resources.totalPhysicalBytes / 2 : kDefaultMemoryBytes;
  }
  return resources;
}

}  // namespace kv::compute
