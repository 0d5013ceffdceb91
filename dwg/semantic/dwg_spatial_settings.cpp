// The environment switches of the DWG spatial index: the roots shard cache and the shard count.
#include <cstdlib>
#include <string_view>

#include "dwg/semantic/dwg_spatial_index.h"

namespace kv {
namespace {

constexpr std::uint32_t kDefaultShardCount = 16;

std::string_view environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// The value when it is exactly one of the allowed powers of two, else fallback.
std::uint32_t shardCountFrom(std::string_view value, std::uint32_t largest,
                             std::uint32_t fallback) {
  for (std::uint32_t count = 1; count <= largest; count *= 2) {
    if (value == std::to_string(count)) return count;
  }
  return fallback;
}

}  // namespace

bool spatialCodecCacheEnabled() {
  const std::string_view value = environmentValue("KALVENOR_SPATIAL_CODEC_CACHE");
  return !(value == "0" || value == "off" || value == "OFF" || value == "false" ||
           value == "FALSE");
}

std::uint32_t dwgDatabaseShardCount() {
  const std::uint32_t drawing =
      shardCountFrom(environmentValue("KALVENOR_DRAWING_DB_SHARDS"), 8, kDefaultShardCount);
  return shardCountFrom(environmentValue("KALVENOR_DWG_KALVDB_SHARDS"), 16, drawing);
}

}  // namespace kv
