// Building numbered items on a worker pool while merging them strictly in order.
#pragma once

#include <cstdint>
#include <functional>

namespace kv::platform {
class WorkerPool;
}

namespace kv::dxf_internal {

// Builds items 0 .. count-1 on the pool and merges each, in increasing order, on whichever
// thread finds it next and ready; merges never overlap. An item is built only while it is fewer
// than window items ahead of the merge, so item k may use slot k % window, which item k - window
// has left. The first exception of a build or merge stops the rest and is rethrown.
void runOrderedMerge(platform::WorkerPool& pool, std::uint64_t count, std::uint64_t window,
                     const std::function<void(std::uint64_t)>& build,
                     const std::function<void(std::uint64_t)>& merge);

}  // namespace kv::dxf_internal
