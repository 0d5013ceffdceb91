// The process-wide counter that hands out revision stamps to stores and block trees.
#pragma once

#include <cstdint>

namespace kv {

// A stamp unique in the process, larger than every stamp the calling thread took before.
// Stamps of different threads are in no order; the caches that use them compare them only for
// equality.
std::uint64_t takeRevisionStamp();

}  // namespace kv
