// How many chunks a parse step cuts its items into, and the pool that runs them, so that every
// chunked step of the DXF parse splits its work alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::dxf_internal {

// A few chunks per thread, so that a thread slowed by its chunk does not hold up the rest; one
// chunk for one thread or for fewer than two chunks' worth of items.
inline std::size_t chunkCountFor(std::size_t items, std::size_t itemsPerChunk,
                                 std::uint32_t workers) {
  if (workers <= 1) return 1;
  return std::clamp<std::size_t>(items / itemsPerChunk, 1, std::size_t{workers} * 4);
}

// The pool's own threads for the chunks; the calling thread takes chunks too.
inline unsigned poolWorkersFor(std::size_t chunkCount, std::uint32_t workers) {
  return chunkCount > 1 ? static_cast<unsigned>(std::min<std::size_t>(chunkCount, workers) - 1) : 0;
}

// Where each of chunkCount chunks of the items first to end starts, with end after the last: an
// even split, each start moved on to the next item that mayStart accepts (or end), so that a
// chunk never begins inside what an earlier item takes in.
template <typename MayStart>
std::vector<std::size_t> chunkStarts(std::size_t first, std::size_t end, std::size_t chunkCount,
                                     MayStart mayStart) {
  std::vector<std::size_t> starts(chunkCount + 1, end);
  starts[0] = first;
  for (std::size_t k = 1; k < chunkCount; ++k) {
    std::size_t start = std::max(starts[k - 1], first + (end - first) * k / chunkCount);
    while (start < end && !mayStart(start))
      ++start;
    starts[k] = start;
  }
  return starts;
}

}  // namespace kv::dxf_internal
