// Growing a parse list in fresh room on every thread: the resize writes each item on one thread,
// and in fresh room its page faults took most of the step's time while the other threads idled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/compute/populate_pages.h"
#include "platform/compute/worker_pool.h"

namespace kv::dxf_internal {

// Resizes list to count items after backing the room of the new ones with memory, a piece per
// task on the pool; a smaller count shrinks it as resize does.
template <typename T>
void resizeInPopulatedRoom(std::vector<T>& list, std::size_t count, std::size_t pieces,
                           platform::WorkerPool& pool) {
  const std::size_t first = list.size();
  if (count > first && pieces > 1) {
    list.reserve(count);
    char* room = reinterpret_cast<char*>(list.data() + first);
    const std::size_t total = (count - first) * sizeof(T);
    pool.run(pieces, [&](std::uint64_t k) {
      const std::size_t begin = total / pieces * k;
      const std::size_t end = k + 1 == pieces ? total : total / pieces * (k + 1);
      platform::populateForWrite(room + begin, end - begin);
    });
  }
  list.resize(count);
}

}  // namespace kv::dxf_internal
