/*
 * Decides whether a batch of items merits extra threads and builds the pool.
 */
#include "exchange/threedm/threedm_sharing_pool.h"

#include <algorithm>
#include <system_error>

#include "platform/sysinfo/host_facts.h"

namespace kv {

std::unique_ptr<platform::WorkerPool> threeDmSharingPool(std::size_t items,
                                                         std::size_t minItemsPerThread,
                                                         std::size_t maxThreads) {
  // Requires minItemsPerThread and the upper bound to be at least 1. With 200000 items, 65536 per
  // thread and a limit of 4, three threads result: two workers plus the caller.
  const std::size_t threads =
      std::clamp(items / minItemsPerThread, std::size_t{1},
                 std::min<std::size_t>(platform::usableProcessorCount(), maxThreads));
  if (threads == 1) return nullptr;
  try {
    return std::make_unique<platform::WorkerPool>(static_cast<unsigned>(threads - 1));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

}  // namespace kv
