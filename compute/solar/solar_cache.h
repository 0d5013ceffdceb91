// The process's cache of derived solar results: a RAM tier with least-recently-used eviction
// and a sealed tier written behind into encrypted shards of the private workspace, so a record
// evicted from RAM can be read back. Keys and records are opaque bytes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kv {

struct SolarCacheLimits {
  std::uint64_t ramBytes = 134'217'728;       // at least 1024
  std::uint64_t kalvdbBytes = 2'147'483'648;  // 0 turns the sealed tier off
  std::uint64_t recordBytes = 134'217'728;    // 1 to 134,217,728: largest record and key
  std::uint64_t entries = 32'768;             // 1 to 1,000,000
};

struct SolarCacheStatistics {
  std::uint64_t ramBytes = 0;
  std::uint64_t sealedBytes = 0;
  std::uint64_t entries = 0;
  std::uint64_t ramHits = 0;
  std::uint64_t dbHits = 0;
  std::uint64_t pendingWrites = 0;  // queued plus in flight
  std::uint64_t errors = 0;
  std::uint64_t misses = 0;
  std::uint64_t sealedWrites = 0;
  std::uint64_t evictions = 0;
  std::uint64_t rejectedStores = 0;
  bool sealedStorageAvailable = false;
};

// Lets a test hold the write-behind thread just before a sealed write.
struct SolarCacheHooks {
  std::function<void()> beforeSealedWrite;
};

class SolarCache {
 public:
  using Record = std::shared_ptr<const std::vector<std::uint8_t>>;

  // Throws std::invalid_argument "Invalid Solar cache limits". When the workspace or the
  // sealed tier does not work, the cache runs RAM-only with one error counted.
  explicit SolarCache(const SolarCacheLimits& limits = {}, SolarCacheHooks hooks = {});
  ~SolarCache();
  SolarCache(const SolarCache&) = delete;
  SolarCache& operator=(const SolarCache&) = delete;

  static void validateLimits(const SolarCacheLimits& limits);

  // Null when absent; a sealed-only record is read back and promoted when room allows.
  Record find(std::span<const std::uint8_t> key);
  // True when the key is present afterwards; a present key keeps its first record.
  bool store(std::span<const std::uint8_t> key, std::vector<std::uint8_t>&& record);

  SolarCacheLimits limits() const;
  void setLimits(const SolarCacheLimits& limits);
  // Releases the RAM tier; sealed entries stay.
  void trim();
  // Forgets everything.
  void clear();
  SolarCacheStatistics statistics() const;
  // Returns once no sealed write is queued or in flight.
  void waitForSealedWrites();

  const std::filesystem::path& folder() const { return folder_; }
  std::uint64_t instanceNumber() const { return instance_; }

 private:
  struct Entry {
    Record record;
    std::filesystem::path shardPath;
    std::uint64_t diskBytes = 0;
    std::uint64_t ticket = 0;
    std::uint64_t lastUse = 0;
    bool pending = false;
  };
  using EntryMap = std::unordered_map<std::string, Entry>;

  static std::uint64_t cost(const std::string& key, const Entry& entry);
  std::uint64_t totalCost() const;
  bool makeRoom(std::uint64_t neededBytes, const std::string* spare, std::uint64_t extraEntries);
  // The entry with the smallest last use among those eligible says yes to; end() when none.
  template <typename Eligible>
  EntryMap::iterator leastRecentlyUsed(Eligible eligible);
  // Deletes the entry's shard files and takes its bytes off the sealed-tier total.
  void dropSealedCopy(Entry& entry);
  void removeEntry(EntryMap::iterator it);
  void trimSealedTier();
  void deleteShardFiles(const std::filesystem::path& path);
  void releaseReader(const std::filesystem::path& path);
  bool probeSealedTier();
  void writeBehind();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  EntryMap entries_;
  std::deque<std::string> writeQueue_;
  std::unordered_map<std::string, std::uint64_t> readers_;
  std::unordered_set<std::string> deferredDeletes_;
  SolarCacheLimits limits_;
  std::uint64_t ramHits_ = 0;
  std::uint64_t dbHits_ = 0;
  std::uint64_t misses_ = 0;
  std::uint64_t sealedWrites_ = 0;
  std::uint64_t errors_ = 0;
  std::uint64_t evictions_ = 0;
  std::uint64_t rejectedStores_ = 0;
  std::uint64_t sealedBytes_ = 0;
  bool sealedStorageAvailable_ = false;
  std::filesystem::path folder_;
  std::thread writer_;
  bool stop_ = false;
  std::uint64_t writesInFlight_ = 0;
  std::uint64_t tick_ = 0;
  std::uint64_t ticket_ = 0;
  std::uint64_t instance_ = 0;
  SolarCacheHooks hooks_;
};

// The process-wide cache, made on first use with the default limits and destroyed at exit.
std::unique_ptr<SolarCache>& solarCache();

}  // namespace kv
