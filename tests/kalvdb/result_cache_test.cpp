// The filter result cache: keys, bounds, the eviction score and the locality hint.
#include "kalvdb/exec/result_cache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kalvdb/database.h"
#include "kalvdb/internal/state.h"
#include "tests/kalvdb/kalvdb_test_support.h"
#include "tests/support/temp_dir.h"

namespace kalvdb::detail {
namespace {

// One cached row id is charged 8 + 256 bytes; four of them fill this capacity exactly.
constexpr std::uint64_t kOneRowEntry = 264;
constexpr std::uint64_t kFourEntries = 4 * kOneRowEntry;

TEST(CacheKey, DecimalColumnCompareAndValueBits) {
  EXPECT_EQ(cacheKey(0, Compare::Equal, std::uint64_t{42}), "0:0:42");
  EXPECT_EQ(cacheKey(12, Compare::Less, std::int64_t{-1}), "12:2:18446744073709551615");
  EXPECT_EQ(cacheKey(3, Compare::Greater, 0.0), "3:1:0");
  EXPECT_EQ(cacheKey(3, Compare::Greater, -0.0), "3:1:9223372036854775808");
}

TEST(Cache, StoresLooksUpAndCountsTheClock) {
  Cache cache(1 << 20);
  std::vector<std::uint64_t> out;
  EXPECT_FALSE(cache.lookup("k", out, {}));
  cache.store("k", {1, 2, 3}, 10, {});
  EXPECT_EQ(cache.usedBytes(), 3 * 8 + 256u);
  cache.store("k", {9}, 10, {});  // present: left unchanged
  ASSERT_TRUE(cache.lookup("k", out, {}));
  EXPECT_EQ(out, (std::vector<std::uint64_t>{1, 2, 3}));
  // Two lookups and two stores leave the clock at 2, so not every call advances it.
  EXPECT_EQ(cache.clock(), 2u);
}

// A quarter of 1056 is 264. One row id costs exactly that and is stored; two cost 272 and are
// refused. With capacity 0 even an empty result, still charged 256 bytes, finds no place.
TEST(Cache, ResultsAboveAQuarterOfTheCapacityAreNeverStored) {
  Cache cache(kFourEntries);
  cache.store("fits", {1}, 10, {});
  cache.store("large", {1, 2}, 10, {});  // 272 > 1056 / 4
  EXPECT_TRUE(cache.contains("fits"));
  EXPECT_FALSE(cache.contains("large"));
  Cache none(0);
  none.store("k", {}, 10, {});
  EXPECT_EQ(none.entryCount(), 0u);
}

// 1025 empty results need 262,400 bytes of 1 GiB, so it is the entry limit and not the size that
// keeps the count from growing.
TEST(Cache, AtMostTenTwentyFourEntries) {
  Cache cache(1 << 30);
  for (int i = 0; i < 1025; ++i)
    cache.store(std::to_string(i), {}, 1000, {});
  EXPECT_EQ(cache.entryCount(), 1024u);
  EXPECT_EQ(cache.usedBytes(), 1024u * 256);
}

TEST(Cache, FrequentlyHitExpensiveEntrySurvivesCheapResults) {
  Cache cache(kFourEntries);
  std::vector<std::uint64_t> out;
  cache.store("expensive", {1}, 1'000'000, {});
  for (int i = 0; i < 5; ++i)
    cache.lookup("expensive", out, {});
  // The expensive entry keeps one of the four places while the cheap results displace one another
  // in the other three. The last of them is still admitted, although its cost is 0.
  for (int i = 0; i < 20; ++i) {
    cache.store(test::numbered("cheap", static_cast<std::size_t>(i)), {2}, 0, {});
    cache.lookup("expensive", out, {});
  }
  EXPECT_TRUE(cache.contains("expensive"));
  EXPECT_TRUE(cache.contains("cheap19"));
  EXPECT_EQ(cache.entryCount(), 4u);
  EXPECT_EQ(cache.usedBytes(), kFourEntries);
}

// Sizes are equal and nothing was looked up, so the cost decides: 999 is below the stored 1000s
// and is refused, while 5000 displaces one of them.
TEST(Cache, NewResultScoringBelowEveryEntryIsNotStored) {
  Cache cache(kFourEntries);
  for (int i = 0; i < 4; ++i)
    cache.store(test::numbered("k", static_cast<std::size_t>(i)), {1}, 1000, {});
  cache.store("cheaper", {1}, 999, {});
  EXPECT_FALSE(cache.contains("cheaper"));
  cache.store("dearer", {1}, 5000, {});
  EXPECT_TRUE(cache.contains("dearer"));
  EXPECT_EQ(cache.entryCount(), 4u);
}

QueryOptions at(std::int32_t x, std::int32_t y, std::uint8_t weight) {
  QueryOptions options;
  options.hasLocality = true;
  options.localityX = x;
  options.localityY = y;
  options.motionX = 1;  // moving towards +x from the origin
  options.motionWeight = weight;
  return options;
}

TEST(Cache, EntriesBehindTheMotionGoFirstOnlyWhenTheHintHasWeight) {
  for (std::uint8_t weight : {std::uint8_t{0}, std::uint8_t{255}}) {
    SCOPED_TRACE(static_cast<int>(weight));
    Cache cache(kFourEntries);
    // Four entries of equal cost fill the cache, one in each direction from the origin. With
    // weight, the 1000 of the entry opposite to the motion counts as 250, less than the 999 of the
    // new one.
    cache.store("ahead", {1}, 1000, at(100, 0, weight));
    cache.store("behind", {1}, 1000, at(-100, 0, weight));
    cache.store("left", {1}, 1000, at(0, 100, weight));
    cache.store("right", {1}, 1000, at(0, -100, weight));
    cache.store("new", {1}, 999, at(0, 50, weight));
    // Without weight every entry scores alike and the cheaper new result is refused; with it
    // the entry left behind scores a quarter and makes room.
    EXPECT_EQ(cache.contains("new"), weight != 0);
    EXPECT_EQ(cache.contains("behind"), weight == 0);
    EXPECT_TRUE(cache.contains("ahead"));
  }
}

TEST(Cache, FilterUsesTheCacheOnlyWhenEnabled) {
  kv::test::TempDir dir;
  Database db = open(dir / "t.kdb", {{"d", ColumnType::Double}}, 1 << 20);
  Transaction tx = db.begin();
  tx.append({0.0});
  tx.append({-0.0});
  tx.commit();
  const Snapshot s = db.snapshot();
  Cache& cache = *s.state()->cache;
  // Each pass keeps the cache out in another way: first useCache is false, then it is true but
  // bypassCache overrides it. Either must prevent lookups as well as stores.
  for (bool bypass : {false, true}) {
    QueryOptions options;
    options.useCache = bypass;
    options.bypassCache = bypass;
    EXPECT_EQ(s.filter(0, Compare::Equal, 0.0, options), (std::vector<std::uint64_t>{0, 1}));
  }
  EXPECT_EQ(cache.clock(), 0u);
  EXPECT_EQ(cache.entryCount(), 0u);
  EXPECT_EQ(s.filter(0, Compare::Equal, 0.0), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(s.filter(0, Compare::Equal, -0.0), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(cache.entryCount(), 2u);
  EXPECT_TRUE(cache.contains("0:0:9223372036854775808"));
  EXPECT_EQ(s.filter(0, Compare::Equal, 0.0), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(cache.clock(), 3u);
  // A NaN query's empty result is cached too.
  EXPECT_TRUE(s.filter(0, Compare::Less, std::nan("")).empty());
  EXPECT_EQ(cache.entryCount(), 3u);
}

// The old state caches an empty result under the key that the new state is then asked for. If the
// commit carried the cache over, the appended row would be missed.
TEST(Cache, EveryCommittedStateStartsWithAnEmptyCache) {
  kv::test::TempDir dir;
  Database db = open(dir / "t.kdb", {{"u", ColumnType::UInt64}}, 1 << 20);
  const Snapshot before = db.snapshot();
  EXPECT_TRUE(before.filter(0, Compare::Equal, std::uint64_t{1}).empty());
  Transaction tx = db.begin();
  tx.append({std::uint64_t{1}});
  tx.commit();
  EXPECT_EQ(db.snapshot().filter(0, Compare::Equal, std::uint64_t{1}),
            std::vector<std::uint64_t>{0});
  EXPECT_TRUE(before.filter(0, Compare::Equal, std::uint64_t{1}).empty());
}

}  // namespace
}  // namespace kalvdb::detail
