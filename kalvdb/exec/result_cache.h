// The per-state cache of filter results, bounded in bytes and entries, evicting by a score.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kalvdb/query_options.h"
#include "kalvdb/schema.h"

namespace kalvdb::detail {

// Most entries one cache holds, whatever their size.
inline constexpr std::size_t kMaxCacheEntries = 1024;
// Bytes charged per entry on top of its row ids.
inline constexpr std::uint64_t kCacheEntryOverhead = 256;
// Longest computation time an entry remembers (1,000 seconds), so scores stay finite.
inline constexpr std::uint64_t kMaxCacheCostNs = 1'000'000'000'000;

// "column:compare:valuebits", all decimal; the column fixes the value's type.
std::string cacheKey(std::uint64_t column, Compare compare, const Value& value);

struct CacheEntry {
  std::vector<std::uint64_t> rows;
  std::uint64_t hitCount = 1;
  std::uint64_t lastUse = 0;
  std::uint64_t costNs = 0;
  bool hasPosition = false;
  std::int32_t positionX = 0;
  std::int32_t positionY = 0;
};

class Cache {
 public:
  explicit Cache(std::uint64_t capacityBytes) : capacityBytes_(capacityBytes) {}

  // Copies a cached result into out and counts the hit; false on a miss.
  bool lookup(const std::string& key, std::vector<std::uint64_t>& out, const QueryOptions& options);

  // Stores a result unless it is too large, already present, or scores below every entry it
  // would have to evict.
  void store(const std::string& key, const std::vector<std::uint64_t>& rows,
             std::uint64_t elapsedNs, const QueryOptions& options);

  std::uint64_t usedBytes();
  std::size_t entryCount();
  std::uint64_t clock();
  bool contains(const std::string& key);

 private:
  struct KeyHash {
    std::size_t operator()(const std::string& key) const;
  };

  void takeHint(const QueryOptions& options);
  double locality(bool hasPosition, std::int32_t x, std::int32_t y) const;
  double score(const CacheEntry& entry) const;

  const std::uint64_t capacityBytes_;
  std::mutex mutex_;
  std::uint64_t usedBytes_ = 0;
  std::uint64_t clock_ = 0;
  bool hintActive_ = false;
  std::int32_t viewX_ = 0;
  std::int32_t viewY_ = 0;
  std::int16_t motionX_ = 0;
  std::int16_t motionY_ = 0;
  std::uint8_t motionWeight_ = 0;
  std::unordered_map<std::string, CacheEntry, KeyHash> entries_;
};

}  // namespace kalvdb::detail
