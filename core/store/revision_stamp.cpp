// The process-wide revision stamp counter.
#include "core/store/revision_stamp.h"

#include <atomic>

namespace kv {

std::uint64_t takeRevisionStamp() {
  // 2^64 stamps are out of reach, so wrap-around is not handled.
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_seq_cst);
}

}  // namespace kv
