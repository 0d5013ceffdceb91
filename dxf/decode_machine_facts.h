// Cache and NUMA facts that the import report states about the property DB of a DXF decode.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {

struct NumaShard {
  std::uint64_t first = 0;
  std::uint64_t end = 0;  // exclusive
};

// How the runs would be split over NUMA nodes. Reported only: the decode pins nothing.
struct NumaDecodePlan {
  bool enabled = false;
  std::uint32_t nodes = 1;
  std::vector<NumaShard> shards;  // contiguous, covering 0 .. rows
};

// Bytes of the largest level-3 cache of the machine; 0 when none is reported.
std::uint64_t largestL3CacheBytes();

// The plan for the run count under KALVENOR_NUMA (AUTO by default; ON or 1 forces, OFF or 0
// disables), read on every call.
NumaDecodePlan planNumaDecode(std::uint64_t rows);

}  // namespace kv
