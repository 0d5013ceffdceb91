/*
 * Keeps the row ids of finished scans in a bounded map, so that a repeated filter can be answered
 * by a copy. A lookup advances a logical clock and refreshes the entry it finds; a store evicts
 * the lowest-scoring entries until the new one fits or proves worth less than they are. The score
 * weighs hits, scan cost, age, size and position relative to the caller's motion. One mutex guards
 * the entries, the clock, the byte count and the motion hint.
 */
#include "kalvdb/exec/result_cache.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/hash/fnv1a.h"

namespace kalvdb::detail {
namespace {

// Eight bytes per row id plus a fixed overhead. Adding and evicting must charge the same amount,
// or usedBytes_ drifts.
std::uint64_t chargedSize(std::size_t rowCount) {
  return 8 * static_cast<std::uint64_t>(rowCount) + kCacheEntryOverhead;
}

void appendDecimal(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

// The separators keep different triples apart, as in 1:0:23 and 12:0:3. The key names no data
// generation, so its rows hold for one state of the data only.
std::string cacheKey(std::uint64_t column, Compare compare, const Value& value) {
  std::string key;
  appendDecimal(key, column);
  key += ':';
  appendDecimal(key, static_cast<std::uint32_t>(compare));
  key += ':';
  appendDecimal(key, valueBits(value));
  return key;
}

std::size_t Cache::KeyHash::operator()(const std::string& key) const {
  return static_cast<std::size_t>(kv::fnv1a64(key));
}

void Cache::takeHint(const QueryOptions& options) {
  // Options without locality leave the previous hint in force.
  if (!options.hasLocality) return;
  hintActive_ = options.motionWeight != 0 && (options.motionX != 0 || options.motionY != 0);
  viewX_ = options.viewX;
  viewY_ = options.viewY;
  motionX_ = options.motionX;
  motionY_ = options.motionY;
  motionWeight_ = options.motionWeight;
}

// Entries ahead of the direction of motion are worth more than those left behind.
double Cache::locality(bool hasPosition, std::int32_t x, std::int32_t y) const {
  if (!hintActive_ || !hasPosition) return 1.0;
  // Widened before subtracting, because the difference of two 32-bit coordinates can overflow 32
  // bits.
  const std::int64_t dx = std::int64_t{x} - viewX_;
  const std::int64_t dy = std::int64_t{y} - viewY_;
  const std::int64_t d = std::llabs(dx) + std::llabs(dy);
  const std::int64_t m = std::abs(std::int64_t{motionX_}) + std::abs(std::int64_t{motionY_});
  if (d == 0 || m == 0) return 1.0;
  const double dot = static_cast<double>(motionX_) * static_cast<double>(dx) +
                     static_cast<double>(motionY_) * static_cast<double>(dy);
  // A cosine-like measure with Manhattan lengths. Moving by (1, 0) with weight 255, an entry
  // straight ahead gets 1.75 and one straight behind 0.25.
  const double c = std::clamp(dot / (static_cast<double>(d) * static_cast<double>(m)), -1.0, 1.0);
  return std::clamp(1.0 + (motionWeight_ / 255.0) * 0.75 * c, 0.25, 1.75);
}

double Cache::score(const CacheEntry& entry) const {
  const double hits = std::log2(static_cast<double>(entry.hitCount) + 1.0) + 1.0;
  // Adding 1 keeps the divisor above zero for an entry used at the current tick.
  const double age = static_cast<double>(clock_ - entry.lastUse) + 1.0;
  return hits * (static_cast<double>(entry.costNs) + 1.0) *
         locality(entry.hasPosition, entry.positionX, entry.positionY) /
         (age * static_cast<double>(chargedSize(entry.rows.size())));
}

bool Cache::lookup(const std::string& key, std::vector<std::uint64_t>& out,
                   const QueryOptions& options) {
  std::lock_guard lock(mutex_);
  // Misses advance the clock too, so entries age with every lookup.
  ++clock_;
  takeHint(options);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  ++found->second.hitCount;
  found->second.lastUse = clock_;
  // Copied under the lock, as another thread may evict the entry afterwards. On a miss out is left
  // untouched.
  out = found->second.rows;
  return true;
}

void Cache::store(const std::string& key, const std::vector<std::uint64_t>& rows,
                  std::uint64_t elapsedNs, const QueryOptions& options) {
  std::lock_guard lock(mutex_);
  takeHint(options);
  const std::uint64_t size = chargedSize(rows.size());
  // No result may take more than a quarter of the capacity, and a key already present keeps its
  // old rows.
  if (size > capacityBytes_ / 4 || entries_.contains(key)) return;
  const std::uint64_t cost = std::min(elapsedNs, kMaxCacheCostNs);
  // The factor 2 rates the newcomer like an entry with one hit and no age.
  const double newScore = 2.0 * (static_cast<double>(cost) + 1.0) *
                          locality(options.hasLocality, options.localityX, options.localityY) /
                          static_cast<double>(size);
  while (true) {
    if (usedBytes_ + size <= capacityBytes_ && entries_.size() < kMaxCacheEntries) {
      CacheEntry entry;
      entry.rows = rows;
      entry.lastUse = clock_;
      entry.costNs = cost;
      if (options.hasLocality) {
        entry.hasPosition = true;
        entry.positionX = options.localityX;
        entry.positionY = options.localityY;
      }
      entries_.emplace(key, std::move(entry));
      usedBytes_ += size;
      return;
    }
    auto lowest = entries_.end();
    double lowestScore = 0.0;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const double entryScore = score(it->second);
      if (lowest == entries_.end() || entryScore < lowestScore) {
        lowest = it;
        lowestScore = entryScore;
      }
    }
    // Gives up when even the weakest entry is worth more than the newcomer; on a tie the old entry
    // goes. Evictions from earlier passes stand.
    if (lowest == entries_.end() || lowestScore > newScore) return;
    // The size has to be read before erase destroys the entry.
    usedBytes_ -= chargedSize(lowest->second.rows.size());
    entries_.erase(lowest);
  }
}

std::uint64_t Cache::usedBytes() {
  std::lock_guard lock(mutex_);
  return usedBytes_;
}

std::size_t Cache::entryCount() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::uint64_t Cache::clock() {
  std::lock_guard lock(mutex_);
  return clock_;
}

// Unlike lookup, this neither advances the clock nor counts as a hit, so asking does not affect
// eviction.
bool Cache::contains(const std::string& key) {
  std::lock_guard lock(mutex_);
  return entries_.contains(key);
}

}  // namespace kalvdb::detail
