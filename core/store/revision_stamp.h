// The process-wide counter that hands out revision stamps to stores and block trees.
#pragma once

#include <cstdint>

namespace kv {

// A stamp unique in the process, larger than every stamp taken before. Stamps are compared
// only for equality by the caches that use them.
std::uint64_t takeRevisionStamp();

}  // namespace kv
