// Level-3 cache size and the NUMA shard plan of the DXF decode.
#include "dxf/decode_machine_facts.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/text/ascii_upper.h"
#include "dxf/internal/numa_plan.h"
#include "platform/sysinfo/cpu_topology.h"

namespace kv {
namespace dxf_internal {
namespace {

// Below this many runs a split over nodes costs more than it saves, unless forced.
constexpr std::uint64_t kNumaMinimumRows = 50000;
// Each shard gets at least this many runs.
constexpr std::uint64_t kNumaRowsPerShard = 4096;

NumaDecodePlan singleShard(std::uint64_t rows, std::uint32_t nodes) {
  NumaDecodePlan plan;
  plan.nodes = nodes;
  plan.shards.push_back({0, rows});
  return plan;
}

}  // namespace

NumaDecodePlan planNumaShards(std::uint64_t rows, std::uint32_t nodes, std::string_view mode) {
  nodes = std::max<std::uint32_t>(nodes, 1);
  if (mode == "OFF") return singleShard(rows, nodes);
  const bool forced = mode == "ON" || mode == "1";
  if (mode == "0" || nodes < 2 || (!forced && rows < kNumaMinimumRows))
    return singleShard(rows, nodes);
  NumaDecodePlan plan;
  plan.enabled = true;
  plan.nodes = nodes;
  const std::uint64_t wanted = rows / kNumaRowsPerShard + (rows % kNumaRowsPerShard != 0);
  const std::uint64_t count = std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, 1), nodes);
  plan.shards.reserve(count);
  for (std::uint64_t s = 0; s < count; ++s) {
    // 128-bit products: rows times the shard index can pass 2^64.
    const auto first = static_cast<std::uint64_t>(static_cast<unsigned __int128>(rows) * s / count);
    const auto end =
        static_cast<std::uint64_t>(static_cast<unsigned __int128>(rows) * (s + 1) / count);
    plan.shards.push_back({first, end});
  }
  return plan;
}

}  // namespace dxf_internal

std::uint64_t largestL3CacheBytes() {
  return platform::largestCacheBytes(3);
}

NumaDecodePlan planNumaDecode(std::uint64_t rows) {
  std::uint32_t nodes = 1;
  const auto highest = platform::highestNumaNodeNumber();
  if (highest && *highest >= 1 && *highest <= 0xFFFFFFFEu) nodes = *highest + 1;
  const char* value = std::getenv("KALVENOR_NUMA");
  const std::string mode = value ? asciiUpperCopy(value) : std::string("AUTO");
  return dxf_internal::planNumaShards(rows, nodes, mode);
}

}  // namespace kv
