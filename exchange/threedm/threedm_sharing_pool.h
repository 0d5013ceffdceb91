// The worker threads that share a run of independent items of an import with the calling thread.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/compute/worker_pool.h"

namespace kv {

// A pool for items to share among at most maxThreads threads, the caller included, each taking at
// least minItemsPerThread; none when they are too few to share or no thread can be had, so the
// caller does them alone.
std::unique_ptr<platform::WorkerPool> threeDmSharingPool(std::size_t items,
                                                         std::size_t minItemsPerThread,
                                                         std::size_t maxThreads);

}  // namespace kv
