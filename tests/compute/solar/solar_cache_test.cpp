/*
 * Exercises a cache that keeps records in RAM and also writes them to sealed shard files in a
 * workspace folder. A store returns before its shard is written, so tests that look at files or
 * sealed counters first call waitForSealedWrites. Trimming, or lowering the RAM limit, then forces
 * a later find to go to the shard. Results are read from the return values, the statistics
 * counters and the files left in the folder.
 */
#include "compute/solar/solar_cache.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace kv {
namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Files of this cache instance in the workspace: shards and their side files.
std::vector<std::filesystem::path> shardFiles(const SolarCache& cache) {
  // The closing dash keeps instance 1 from also matching the files of instance 12, since several
  // caches may share the folder.
  const std::string prefix = "solar-" + std::to_string(cache.instanceNumber()) + "-";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(cache.folder()))
    if (entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
  return files;
}

TEST(SolarCache, LimitsOutsideTheirRangesAreRefused) {
  // Changes one field through a member pointer and leaves the rest at their defaults, so a refusal
  // can come from that field alone.
  const auto withField = [](std::uint64_t SolarCacheLimits::*field, std::uint64_t value) {
    SolarCacheLimits limits;
    limits.*field = value;
    return limits;
  };
  const SolarCacheLimits bad[] = {
      withField(&SolarCacheLimits::ramBytes, 1023),
      withField(&SolarCacheLimits::recordBytes, 0),
      withField(&SolarCacheLimits::recordBytes, 134'217'729),
      withField(&SolarCacheLimits::entries, 0),
      withField(&SolarCacheLimits::entries, 1'000'001),
  };
  SolarCache cache;
  for (const SolarCacheLimits& limits : bad) {
    // Caught by hand because the message is checked as well as the type; ADD_FAILURE reports a
    // constructor that does not throw.
    try {
      SolarCache refused(limits);
      ADD_FAILURE() << "constructed";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Invalid Solar cache limits");
    }
    EXPECT_THROW(cache.setLimits(limits), std::invalid_argument);
    // A refused setLimits must leave the earlier limits in force.
    EXPECT_EQ(cache.limits().ramBytes, SolarCacheLimits{}.ramBytes);
  }
  // 1024 is the smallest RAM limit accepted, and a sealed limit of zero is valid: it means RAM
  // only.
  EXPECT_NO_THROW(SolarCache(withField(&SolarCacheLimits::ramBytes, 1024)));
  EXPECT_NO_THROW(SolarCache(withField(&SolarCacheLimits::kalvdbBytes, 0)));
}

// Without a workspace the cache still serves from RAM and says so, instead of throwing.
TEST(SolarCacheDeathTest, WithoutAWorkspaceTheCacheRunsRamOnly) {
  // In this style the child runs the test binary afresh instead of carrying on from a bare fork,
  // which matters when threads are in use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  const std::filesystem::path notAFolder = dir / "plain-file";
  std::ofstream(notAFolder) << "x";
  // TMPDIR names a plain file, so no folder can be created beneath it. It is set in the child
  // alone and leaves the other tests' environment as it was. The checks are folded into the exit
  // code, the one result the parent looks at.
  EXPECT_EXIT(
      {
        setenv("TMPDIR", notAFolder.c_str(), 1);
        SolarCache cache;
        const SolarCacheStatistics before = cache.statistics();
        const bool stored = cache.store(bytes("k"), bytes("record"));
        const bool found = cache.find(bytes("k")) != nullptr;
        std::exit(!before.sealedStorageAvailable && before.errors == 1 && stored && found ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Storing under a present key reports success but changes nothing. An empty key is refused
// outright, and looking it up is not counted: of the two failed finds, only "absent" is a miss.
TEST(SolarCache, PresentKeyKeepsItsFirstRecord) {
  SolarCache cache;
  EXPECT_TRUE(cache.store(bytes("k"), bytes("first")));
  EXPECT_TRUE(cache.store(bytes("k"), bytes("second")));
  EXPECT_EQ(*cache.find(bytes("k")), bytes("first"));
  EXPECT_FALSE(cache.store({}, bytes("x")));
  EXPECT_EQ(cache.find({}), nullptr);
  EXPECT_EQ(cache.find(bytes("absent")), nullptr);
  EXPECT_EQ(cache.statistics().misses, 1u);
}

// The limit holds for key and record separately: a 5-byte key with a 64-byte record passes, while
// 65 bytes in either one is refused and counted.
TEST(SolarCache, RecordLimitIsInclusive) {
  SolarCacheLimits limits;
  limits.recordBytes = 64;
  SolarCache cache(limits);
  EXPECT_TRUE(cache.store(bytes("exact"), std::vector<std::uint8_t>(64, 1)));
  EXPECT_FALSE(cache.store(bytes("over"), std::vector<std::uint8_t>(65, 1)));
  EXPECT_FALSE(cache.store(std::vector<std::uint8_t>(65, 'k'), bytes("r")));
  EXPECT_EQ(cache.statistics().rejectedStores, 2u);
  EXPECT_EQ(cache.find(bytes("over")), nullptr);
}

TEST(SolarCache, ZeroKalvdbLimitKeepsRecordsInRamOnly) {
  SolarCacheLimits limits;
  limits.kalvdbBytes = 0;
  SolarCache cache(limits);
  ASSERT_TRUE(cache.store(bytes("k"), bytes("record")));
  // Without this wait, an empty folder could just mean that a write had not happened yet.
  cache.waitForSealedWrites();
  EXPECT_TRUE(shardFiles(cache).empty());
  const SolarCacheStatistics stats = cache.statistics();
  EXPECT_TRUE(stats.sealedStorageAvailable);
  EXPECT_EQ(stats.sealedWrites, 0u);
  EXPECT_EQ(stats.errors, 0u);
}

TEST(SolarCache, TrimmedRecordsComeBackFromTheSealedTier) {
  SolarCache cache;
  ASSERT_TRUE(cache.store(bytes("sun"), std::vector<std::uint8_t>(5000, 7)));
  cache.waitForSealedWrites();
  ASSERT_EQ(cache.statistics().sealedWrites, 1u);
  EXPECT_FALSE(shardFiles(cache).empty());

  // Drops the RAM copy. The sealed write has to be finished by now, as the find below depends on
  // it.
  cache.trim();
  const std::uint64_t ramAfterTrim = cache.statistics().ramBytes;
  const SolarCache::Record record = cache.find(bytes("sun"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*record, std::vector<std::uint8_t>(5000, 7));
  SolarCacheStatistics stats = cache.statistics();
  EXPECT_EQ(stats.dbHits, 1u);
  EXPECT_GT(stats.ramBytes, ramAfterTrim);  // promoted

  // The first find put the record back into RAM, so this one must count as a RAM hit.
  ASSERT_NE(cache.find(bytes("sun")), nullptr);
  EXPECT_EQ(cache.statistics().ramHits, 1u);
}

TEST(SolarCache, CorruptedShardIsForgotten) {
  SolarCache cache;
  ASSERT_TRUE(cache.store(bytes("sun"), bytes("record")));
  cache.waitForSealedWrites();
  // Otherwise the find below would be answered from RAM and never read the damaged file.
  cache.trim();
  std::filesystem::path shard;
  // The list holds side files as well, so the shard is picked by its extension.
  for (const auto& path : shardFiles(cache))
    if (path.extension() == ".kalvdb") shard = path;
  ASSERT_FALSE(shard.empty());
  {
    const auto middle = static_cast<std::streamoff>(std::filesystem::file_size(shard) / 2);
    // Opening for both reading and writing keeps the contents. Reading moves the position on,
    // hence the second seek, and XOR with a nonzero value is certain to change the byte. The end
    // of the block closes the file, so the change is written out before the cache reads it.
    std::fstream file(shard, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(middle);
    const char byte = static_cast<char>(file.get());
    file.seekp(middle);
    file.put(static_cast<char>(byte ^ 0x5A));
  }
  const std::uint64_t errorsBefore = cache.statistics().errors;
  EXPECT_EQ(cache.find(bytes("sun")), nullptr);
  const SolarCacheStatistics stats = cache.statistics();
  EXPECT_EQ(stats.errors, errorsBefore + 1);
  EXPECT_EQ(stats.entries, 0u);
  EXPECT_TRUE(shardFiles(cache).empty());
}

// Holds a sealed write at its start, clears the cache meanwhile, then lets the write go on; the
// late write must not bring a shard or an entry back.
TEST(SolarCache, ClearDuringAWriteLeavesNoShard) {
  std::mutex mutex;
  std::condition_variable changed;
  bool writing = false;
  bool release = false;
  SolarCacheHooks hooks;
  // The hook refers to the locals above, which are declared before the cache and therefore outlive
  // it.
  hooks.beforeSealedWrite = [&] {
    std::unique_lock lock(mutex);
    writing = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  };
  SolarCache cache({}, hooks);
  ASSERT_TRUE(cache.store(bytes("k"), bytes("record")));
  {
    std::unique_lock lock(mutex);
    // Makes sure the write has begun before clear runs. The flag also covers a notification sent
    // before this wait started.
    changed.wait(lock, [&] { return writing; });
  }
  // Has to return while the writer is still held, because release is set only afterwards.
  cache.clear();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  cache.waitForSealedWrites();
  EXPECT_TRUE(shardFiles(cache).empty());
  EXPECT_EQ(cache.statistics().entries, 0u);
}

TEST(SolarCache, LoweringTheRamLimitEvictsLeastRecentlyUsedRecordsAndKeepsSealedCopies) {
  SolarCache cache;
  for (const char* key : {"a", "b", "c"})
    ASSERT_TRUE(cache.store(bytes(key), std::vector<std::uint8_t>(4000, 1)));
  cache.waitForSealedWrites();
  ASSERT_NE(cache.find(bytes("a")), nullptr);  // "b" is now the least recently used

  SolarCacheLimits limits = cache.limits();
  // Three records of 4000 bytes exceed 9000 and two fit with room for overhead, so exactly one
  // must go.
  limits.ramBytes = 9000;  // room for two records
  cache.setLimits(limits);
  const SolarCacheStatistics stats = cache.statistics();
  // Eviction from RAM keeps the entry, since its sealed copy can still serve it.
  EXPECT_EQ(stats.entries, 3u);
  EXPECT_LE(stats.ramBytes, 9000u);
  EXPECT_EQ(stats.evictions, 1u);

  // "b" lost its RAM record only: reading it back is a DB hit.
  ASSERT_NE(cache.find(bytes("b")), nullptr);
  EXPECT_EQ(cache.statistics().dbHits, 1u);
}

TEST(SolarCache, DestroyingTheCacheRemovesItsShardsButNotTheWorkspace) {
  std::vector<std::filesystem::path> files;
  std::filesystem::path folder;
  {
    SolarCache cache;
    ASSERT_TRUE(cache.store(bytes("k"), bytes("record")));
    cache.waitForSealedWrites();
    files = shardFiles(cache);
    folder = cache.folder();
  }
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(files.empty());
  for (const auto& file : files)
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(SolarCache, EntryLimitEvictsTheOldestEntry) {
  SolarCacheLimits limits;
  limits.entries = 2;
  // With no sealed tier, an evicted entry has no second copy, so finding "a" must fail.
  limits.kalvdbBytes = 0;
  SolarCache cache(limits);
  ASSERT_TRUE(cache.store(bytes("a"), bytes("1")));
  ASSERT_TRUE(cache.store(bytes("b"), bytes("2")));
  ASSERT_TRUE(cache.store(bytes("c"), bytes("3")));
  EXPECT_EQ(cache.statistics().entries, 2u);
  EXPECT_EQ(cache.find(bytes("a")), nullptr);
  EXPECT_NE(cache.find(bytes("c")), nullptr);
}

}  // namespace
}  // namespace kv
