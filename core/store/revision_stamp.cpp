// The process-wide revision stamp counter.
#include "core/store/revision_stamp.h"

#include <atomic>

namespace kv {

std::uint64_t takeRevisionStamp() {
  // Every mutation of a store takes a stamp, on every thread that builds one; each thread takes
  // them from a block of its own, so the shared counter moves once a block instead of once a
  // stamp. 2^64 stamps are out of reach, so wrap-around is not handled.
  constexpr std::uint64_t kBlockStamps = 1024;
  static std::atomic<std::uint64_t> counter{1};
  thread_local std::uint64_t next = 0;
  thread_local std::uint64_t blockEnd = 0;
  if (next == blockEnd) {
    next = counter.fetch_add(kBlockStamps, std::memory_order_relaxed);
    blockEnd = next + kBlockStamps;
  }
  return next++;
}

}  // namespace kv
