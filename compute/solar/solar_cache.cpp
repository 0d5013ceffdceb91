/*
 * Keeps records by key in RAM within byte and entry limits, and backs them with sealed shard files
 * written by a background thread. A stored record enters the map at once and its key is queued;
 * the writer seals it later, after which the RAM copy may be dropped and a lookup reads it back
 * from its shard. One mutex guards the shared state but is released around the sealing and reading
 * of records. Tickets then show whether an entry is still the same one, and reader counts hold
 * back the deletion of a shard in use.
 */
#include "compute/solar/solar_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "compute/solar/solar_envelope.h"
#include "core/codec/little_endian.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/sealed_store.h"

namespace kv {
namespace {

// Fixed RAM cost of an entry beside its key, record and shard path.
constexpr std::uint64_t kEntryOverheadBytes = 176;
constexpr std::uint64_t kMinRamBytes = 1024;
constexpr std::uint64_t kMaxRecordBytes = 134'217'728;
constexpr std::uint64_t kMaxEntries = 1'000'000;
// Appended to the full shard name; these files are counted in a shard's size and removed along
// with it.
constexpr const char* kSideFileSuffixes[] = {".journal", ".pending", ".lock"};

// The number goes into every shard name, so caches of one process sharing a folder do not write
// over each other's files.
std::atomic<std::uint64_t> instanceCounter{1};

std::string keyString(std::span<const std::uint8_t> key) {
  return std::string(reinterpret_cast<const char*>(key.data()), key.size());
}

// Shards are named by the blob's file name, so a shard cannot be read back under another name.
std::vector<std::uint8_t> recordKeyFor(const std::filesystem::path& shard) {
  const std::string name = "solar-cache/" + shard.filename().string();
  return std::vector<std::uint8_t>(name.begin(), name.end());
}

std::uint64_t fileSize(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // A missing file counts as 0, so side files that do not exist add nothing.
  return error ? 0 : static_cast<std::uint64_t>(size);
}

std::uint64_t shardDiskBytes(const std::filesystem::path& shard) {
  std::uint64_t total = fileSize(shard);
  for (const char* suffix : kSideFileSuffixes)
    total += fileSize(shard.string() + suffix);
  return total;
}

std::vector<std::uint8_t> recordBody(const std::string& key,
                                     const std::vector<std::uint8_t>& record) {
  // Layout: key length and record length as 8 little-endian bytes each, then the key, then the
  // record. A 3-byte key with a 10-byte record takes 29 bytes.
  std::vector<std::uint8_t> body(16 + key.size() + record.size());
  auto* at = reinterpret_cast<std::byte*>(body.data());
  storeU64Le(at, key.size());
  storeU64Le(at + 8, record.size());
  std::memcpy(body.data() + 16, key.data(), key.size());
  if (!record.empty()) std::memcpy(body.data() + 16 + key.size(), record.data(), record.size());
  return body;
}

// The record of a decoded body when it carries exactly this key.
SolarCache::Record recordFromBody(const std::vector<std::uint8_t>& body, const std::string& key) {
  // This comes first so that the two length reads and the key comparison stay inside the body and
  // the subtraction below cannot wrap.
  if (body.size() < key.size() + 16) return nullptr;
  const auto* at = reinterpret_cast<const std::byte*>(body.data());
  if (loadU64Le(at) != key.size() || loadU64Le(at + 8) != body.size() - 16 - key.size())
    return nullptr;
  if (std::memcmp(body.data() + 16, key.data(), key.size()) != 0) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>(body.begin() + 16 + key.size(),
                                                           body.end());
}

}  // namespace

// The sealed tier's limit is not checked here, because 0 is a valid value that turns the tier off.
void SolarCache::validateLimits(const SolarCacheLimits& limits) {
  if (limits.ramBytes < kMinRamBytes || limits.recordBytes < 1 ||
      limits.recordBytes > kMaxRecordBytes || limits.entries < 1 || limits.entries > kMaxEntries)
    throw std::invalid_argument("Invalid Solar cache limits");
}

SolarCache::SolarCache(const SolarCacheLimits& limits, SolarCacheHooks hooks)
    : limits_(limits), hooks_(std::move(hooks)) {
  // Runs before the thread starts, so a throw leaves nothing to join.
  validateLimits(limits);
  instance_ = instanceCounter.fetch_add(1);
  // Without a workspace, or without the thread, the cache still serves from RAM.
  try {
    folder_ = WorkspaceSandbox::instance().path();
    sealedStorageAvailable_ = probeSealedTier();
  } catch (const std::exception&) {
    sealedStorageAvailable_ = false;
  }
  if (sealedStorageAvailable_) {
    try {
      writer_ = std::thread([this] { writeBehind(); });
    } catch (const std::system_error&) {
      sealedStorageAvailable_ = false;
    }
  }
  // An unavailable sealed tier shows up in the statistics as one error.
  if (!sealedStorageAvailable_) errors_ = 1;
}

SolarCache::~SolarCache() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The writer finishes a write in flight but leaves the rest of the queue. Joining first means no
  // new shard can appear after the deletions below.
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(mutex_);
  for (auto& [key, entry] : entries_)
    deleteShardFiles(entry.shardPath);
  entries_.clear();
}

// Tries a full write and read back under the key scheme real shards use, then removes the file
// whatever the outcome. folder_ must be set first, since deletion is confined to it.
bool SolarCache::probeSealedTier() {
  const std::filesystem::path probe =
      folder_ / ("solar-" + std::to_string(instance_) + "-warm.kalvdb");
  const std::vector<std::uint8_t> expected{'S', 'O', 'L', '1'};
  const std::vector<std::uint8_t> recordKey = recordKeyFor(probe);
  std::vector<std::uint8_t> readBack;
  const bool works = SealedStore::write(probe, recordKey, expected) &&
                     SealedStore::read(probe, recordKey, readBack) && readBack == expected;
  deleteShardFiles(probe);
  return works;
}

// Capacity is charged rather than size because that is the memory held. A pending key counts
// twice, as the write queue holds a copy. With a capacity of 1000, a 32-byte key and a
// 60-character path, a pending entry costs 1000 + 64 + 120 + 176 = 1360.
std::uint64_t SolarCache::cost(const std::string& key, const Entry& entry) {
  const std::uint64_t recordBytes = entry.record ? entry.record->capacity() : 0;
  const std::uint64_t keyBytes = entry.pending ? 2 * key.size() : key.size();
  return recordBytes + keyBytes + 2 * entry.shardPath.native().size() + kEntryOverheadBytes;
}

std::uint64_t SolarCache::totalCost() const {
  std::uint64_t total = 0;
  for (const auto& [key, entry] : entries_)
    total += cost(key, entry);
  return total;
}

// Evicts until neededBytes and extraEntries fit, with the mutex already held. The entry named by
// spare is never a victim. Evictions made before a false return are not undone.
bool SolarCache::makeRoom(std::uint64_t neededBytes, const std::string* spare,
                          std::uint64_t extraEntries) {
  if (neededBytes > limits_.ramBytes) return false;
  if (spare) {
    const auto it = entries_.find(*spare);
    // If the spared entry and the new bytes alone exceed the limit, no eviction can help, so
    // refuse before losing anything.
    if (it != entries_.end() && neededBytes + cost(it->first, it->second) > limits_.ramBytes)
      return false;
  }
  for (;;) {
    const bool bytesFit = totalCost() + neededBytes <= limits_.ramBytes;
    const bool entriesFit = entries_.size() + extraEntries <= limits_.entries;
    if (bytesFit && entriesFit) return true;

    // Entries holding a RAM record go first, unless the entry count is what must shrink.
    const auto evictable = [&](const std::string& key, const Entry& entry, bool needRecord) {
      // A pending entry holds the only copy of its record, and the writer still has to read it.
      return !entry.pending && !(spare && key == *spare) && !(needRecord && !entry.record);
    };
    auto victim = leastRecentlyUsed([&](const std::string& key, const Entry& entry) {
      return evictable(key, entry, entriesFit);
    });
    // With no RAM record left to drop, entries that live only on disk go too, for the bytes of
    // their key, path and overhead.
    if (victim == entries_.end()) {
      victim = leastRecentlyUsed(
          [&](const std::string& key, const Entry& entry) { return evictable(key, entry, false); });
    }
    if (victim == entries_.end()) return false;

    // When only bytes are short, a sealed entry gives up just its RAM copy and stays findable.
    // When the count is over, the whole entry must go.
    if (entriesFit && victim->second.record && victim->second.diskBytes != 0) {
      victim->second.record.reset();
    } else {
      removeEntry(victim);
    }
    ++evictions_;
  }
}

template <typename Eligible>
SolarCache::EntryMap::iterator SolarCache::leastRecentlyUsed(Eligible eligible) {
  auto victim = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!eligible(it->first, it->second)) continue;
    if (victim == entries_.end() || it->second.lastUse < victim->second.lastUse) victim = it;
  }
  return victim;
}

void SolarCache::dropSealedCopy(Entry& entry) {
  // The min keeps the unsigned total from wrapping below zero.
  sealedBytes_ -= std::min(sealedBytes_, entry.diskBytes);
  deleteShardFiles(entry.shardPath);
  entry.diskBytes = 0;
}

void SolarCache::removeEntry(EntryMap::iterator it) {
  dropSealedCopy(it->second);
  entries_.erase(it);
}

void SolarCache::trimSealedTier() {
  while (sealedBytes_ > limits_.kalvdbBytes) {
    const auto victim = leastRecentlyUsed([](const std::string&, const Entry& entry) {
      return entry.diskBytes != 0 && !entry.pending;
    });
    if (victim == entries_.end()) return;
    dropSealedCopy(victim->second);
    // An entry still held in RAM lives on without its shard; one with neither copy would only
    // answer misses.
    if (!victim->second.record) entries_.erase(victim);
    ++evictions_;
  }
}

void SolarCache::deleteShardFiles(const std::filesystem::path& path) {
  if (path.empty()) return;
  // The last reader to finish carries out a deletion put off here.
  if (readers_.contains(path.string())) {
    deferredDeletes_.insert(path.string());
    return;
  }
  // Only files of our own folder are ever removed.
  if (path.parent_path() != folder_) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  for (const char* suffix : kSideFileSuffixes)
    std::filesystem::remove(path.string() + suffix, ignored);
}

void SolarCache::releaseReader(const std::filesystem::path& path) {
  const auto it = readers_.find(path.string());
  if (it == readers_.end()) return;
  if (--it->second != 0) return;
  // The reader entry must go first, or deleteShardFiles would find it and defer the deletion
  // again.
  readers_.erase(it);
  if (deferredDeletes_.erase(path.string()) != 0) deleteShardFiles(path);
}

bool SolarCache::store(std::span<const std::uint8_t> keyBytes, std::vector<std::uint8_t>&& record) {
  if (keyBytes.empty()) return false;
  std::string key = keyString(keyBytes);
  std::lock_guard lock(mutex_);
  if (record.size() > limits_.recordBytes || key.size() > limits_.recordBytes) {
    ++rejectedStores_;
    return false;
  }
  // A key already held keeps its first record: the new one is ignored, and the call still
  // succeeds.
  if (const auto it = entries_.find(key); it != entries_.end()) {
    it->second.lastUse = ++tick_;
    return true;
  }
  Entry entry;
  entry.lastUse = ++tick_;
  // Tells this entry from a later one under the same key, and makes the shard name unique within
  // this cache.
  entry.ticket = ++ticket_;
  if (sealedStorageAvailable_ && limits_.kalvdbBytes != 0) {
    entry.pending = true;
    entry.shardPath = folder_ / ("solar-" + std::to_string(instance_) + "-" +
                                 std::to_string(entry.ticket) + ".kalvdb");
  }
  // The record must be in place before cost() is taken, which reads its capacity.
  entry.record = std::make_shared<const std::vector<std::uint8_t>>(std::move(record));
  const std::uint64_t entryCost = cost(key, entry);
  if (entryCost > limits_.ramBytes || !makeRoom(entryCost, nullptr, 1)) {
    ++rejectedStores_;
    return false;
  }
  const bool pending = entry.pending;
  if (pending) writeQueue_.push_back(key);
  entries_.emplace(std::move(key), std::move(entry));
  if (pending) wake_.notify_one();
  return true;
}

SolarCache::Record SolarCache::find(std::span<const std::uint8_t> keyBytes) {
  if (keyBytes.empty()) return nullptr;
  const std::string key = keyString(keyBytes);
  std::filesystem::path shard;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
      ++misses_;
      return nullptr;
    }
    it->second.lastUse = ++tick_;
    if (it->second.record) {
      ++ramHits_;
      return it->second.record;
    }
    if (it->second.diskBytes == 0) {
      ++misses_;
      return nullptr;
    }
    shard = it->second.shardPath;
    ticket = it->second.ticket;
    // Registered under the lock, so an eviction during the unlocked read below cannot delete the
    // shard.
    ++readers_[shard.string()];
  }

  std::vector<std::uint8_t> bytes;
  Record record;
  if (SealedStore::read(shard, recordKeyFor(shard), bytes) && decodeSolarEnvelope(bytes))
    record = recordFromBody(bytes, key);

  std::lock_guard lock(mutex_);
  Record result;
  const auto it = entries_.find(key);
  // The entry was removed or replaced during the read, so even a good record counts as a miss.
  if (it == entries_.end() || it->second.ticket != ticket) {
    ++misses_;
  } else if (!record) {
    ++errors_;
    ++misses_;
    // Releasing before removal lets the bad shard be deleted at once, unless another reader holds
    // it.
    releaseReader(shard);
    removeEntry(it);
    return nullptr;
  } else {
    ++dbHits_;
    it->second.lastUse = ++tick_;
    // Without room the record is still returned, just not kept in RAM.
    if (makeRoom(record->capacity(), &key, 0)) it->second.record = record;
    result = record;
  }
  releaseReader(shard);
  return result;
}

SolarCacheLimits SolarCache::limits() const {
  std::lock_guard lock(mutex_);
  return limits_;
}

void SolarCache::setLimits(const SolarCacheLimits& limits) {
  validateLimits(limits);
  std::lock_guard lock(mutex_);
  limits_ = limits;
  if (limits_.kalvdbBytes == 0) {
    // Queued entries become RAM-only. A write in flight has left the queue and stays pending; when
    // it ends, trimSealedTier() drops its shard, since any size exceeds 0.
    for (const std::string& key : writeQueue_) {
      const auto it = entries_.find(key);
      if (it == entries_.end()) continue;
      it->second.pending = false;
      it->second.shardPath.clear();
    }
    writeQueue_.clear();
  }
  trimSealedTier();
  makeRoom(0, nullptr, 0);
  wake_.notify_all();
}

// Frees what can be freed without losing unsealed work: pending entries stay whole, sealed ones
// lose their RAM copy, and RAM-only ones are erased.
void SolarCache::trim() {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& entry = it->second;
    if (entry.pending) {
      ++it;
      continue;
    }
    if (entry.record) ++evictions_;
    if (entry.diskBytes != 0) {
      entry.record.reset();
      ++it;
    } else {
      it = entries_.erase(it);
    }
  }
}

void SolarCache::clear() {
  std::lock_guard lock(mutex_);
  for (auto& [key, entry] : entries_) {
    // A pending entry may have a write in flight. The writer deletes that shard itself once it
    // finds the ticket gone.
    if (!entry.pending) deleteShardFiles(entry.shardPath);
  }
  entries_.clear();
  writeQueue_.clear();
  sealedBytes_ = 0;
  wake_.notify_all();
}

SolarCacheStatistics SolarCache::statistics() const {
  std::lock_guard lock(mutex_);
  SolarCacheStatistics stats;
  stats.ramBytes = totalCost();
  stats.sealedBytes = sealedBytes_;
  stats.entries = entries_.size();
  stats.ramHits = ramHits_;
  stats.dbHits = dbHits_;
  stats.pendingWrites = writeQueue_.size() + writesInFlight_;
  stats.errors = errors_;
  stats.misses = misses_;
  stats.sealedWrites = sealedWrites_;
  stats.evictions = evictions_;
  stats.rejectedStores = rejectedStores_;
  stats.sealedStorageAvailable = sealedStorageAvailable_;
  return stats;
}

void SolarCache::waitForSealedWrites() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return (writeQueue_.empty() && writesInFlight_ == 0) || stop_; });
}

void SolarCache::writeBehind() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !writeQueue_.empty(); });
    if (stop_) return;
    const std::string key = std::move(writeQueue_.front());
    writeQueue_.pop_front();
    const auto it = entries_.find(key);
    if (it == entries_.end()) continue;
    // Sharing ownership keeps the record alive if clear() erases the entry during the write.
    const Record record = it->second.record;
    const std::filesystem::path shard = it->second.shardPath;
    const std::uint64_t ticket = it->second.ticket;
    // Raised under the same lock as the pop, so the pending count never dips while a key passes
    // from queue to write.
    ++writesInFlight_;
    lock.unlock();

    if (hooks_.beforeSealedWrite) hooks_.beforeSealedWrite();
    const std::vector<std::uint8_t> envelope = encodeSolarEnvelope(recordBody(key, *record));
    const bool written = SealedStore::write(shard, recordKeyFor(shard), envelope);

    lock.lock();
    --writesInFlight_;
    const auto now = entries_.find(key);
    // If a key is stored with ticket 5, cleared and stored again with ticket 6, the shard of
    // ticket 5 belongs to no entry and is removed.
    if (now == entries_.end() || now->second.ticket != ticket) {
      deleteShardFiles(shard);
    } else {
      now->second.pending = false;
      if (written) {
        now->second.diskBytes = shardDiskBytes(shard);
        sealedBytes_ += now->second.diskBytes;
        ++sealedWrites_;
      } else {
        // The entry stays in RAM only, and the write is not tried again.
        deleteShardFiles(shard);
        ++errors_;
      }
      // The entry has just become evictable, so limits it may have held up while pending can be
      // enforced now.
      trimSealedTier();
      makeRoom(0, nullptr, 0);
    }
    wake_.notify_all();
  }
}

// Returns the owning pointer by reference, so a caller can replace or reset the shared cache. The
// first call creates it.
std::unique_ptr<SolarCache>& solarCache() {
  static std::unique_ptr<SolarCache> cache = std::make_unique<SolarCache>();
  return cache;
}

}  // namespace kv
