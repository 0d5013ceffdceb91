// The checkpoint file: layout, round trips, corruption, and the pending-file replacement.
#include "kalvdb/storage/checkpoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "core/codec/little_endian.h"
#include "core/hash/fnv1a.h"
#include "kalvdb/database.h"
#include "kalvdb/internal/state.h"
#include "tests/kalvdb/kalvdb_test_support.h"
#include "tests/support/temp_dir.h"

namespace kalvdb {
namespace {

using kalvdb::test::kCache;
using test::thrownMessage;

// Overwrites the last 8 bytes with the FNV-1a hash of everything before them, so an edited image
// passes the checksum and reaches the later checks. The image must hold at least 8 bytes, or the
// subtraction wraps.
void rehash(std::vector<std::byte>& bytes) {
  const std::uint64_t hash = kv::fnv1a64(std::span(bytes).first(bytes.size() - 8));
  kv::storeU64Le(bytes.data() + bytes.size() - 8, hash);
}

// A new database of one unsigned column named "v".
std::filesystem::path makeDatabase(const kv::test::TempDir& dir) {
  const auto path = dir / "t.kdb";
  // The returned Database is a temporary that is gone by the end of this statement, so callers
  // work on the file alone.
  open(path, {{"v", ColumnType::UInt64}}, kCache);
  return path;
}

// std::system_error derives from std::runtime_error, so tests that care about an operating system
// failure ask thrownMessage for that type directly instead of using this helper.
std::string readError(const std::filesystem::path& path) {
  return thrownMessage<std::runtime_error>([&] { readCheckpoint(path, kCache); });
}

TEST(Checkpoint, LayoutOfTwoChunksOfOneColumn) {
  detail::State state;
  state.generation = 5;
  state.columns = {{"v", ColumnType::UInt64}};
  // Runs twice, with first = 0 and first = 4096. The first chunk gets 4096 rows and the second
  // only row 4096, which shows how a partly filled chunk is stored.
  for (std::uint64_t first = 0; first < 4097; first += 4096) {
    auto chunk = detail::makeEmptyChunk(state.columns);
    for (std::uint64_t r = first; r < std::min<std::uint64_t>(first + 4096, 4097); ++r) {
      std::get<1>(chunk->values[0]).push_back(r * 3);
      chunk->live.push_back(1);
    }
    state.chunks.push_back(chunk);
  }
  state.rowCount = state.liveCount = 4097;
  const CheckpointImage bytes = encodeCheckpoint(state);
  // 40 header bytes, 16 for the column's type and name length, 1 for the name "v", 9 per row (a
  // live byte and an 8-byte value) and 8 for the hash: 36938 in all. The short second chunk is not
  // padded.
  ASSERT_EQ(bytes.size(), 40u + 16u + 1u + 4097u * 9u + 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), "KALVDB01");
  // The header words after the magic are the format version at 8, generation at 16, row count at
  // 24 and column count at 32. The malformed cases further down patch these same offsets.
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 8), 1u);
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 16), 5u);
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 24), 4097u);
  EXPECT_EQ(kv::loadU64Le(bytes.data() + 32), 1u);
  // Chunk 0: 4096 live bytes, then 4096 values; chunk 1 starts right after.
  const std::size_t chunk0 = 40 + 16 + 1;
  EXPECT_EQ(std::to_integer<int>(bytes[chunk0]), 1);
  // Skips the 4096 live bytes and two values to reach row 2, which holds 2 * 3 = 6.
  EXPECT_EQ(kv::loadU64Le(bytes.data() + chunk0 + 4096 + 8 * 2), 6u);
  const std::size_t chunk1 = chunk0 + 4096 * 9;
  EXPECT_EQ(std::to_integer<int>(bytes[chunk1]), 1);
  // With one row in this chunk, its value follows the single live byte directly, so values can
  // start at any alignment.
  EXPECT_EQ(kv::loadU64Le(bytes.data() + chunk1 + 1), 4096u * 3);
}

TEST(Checkpoint, RoundTripKeepsEveryBitPattern) {
  kv::test::TempDir dir;
  detail::State state;
  state.generation = 77;
  state.columns = {{"i", ColumnType::Int64}, {"u", ColumnType::UInt64}, {"d", ColumnType::Double}};
  // A quiet NaN with extra low bits set. A reader or writer that normalized NaNs would lose the
  // 0x1234.
  const double nanWithPayload = std::bit_cast<double>(0x7ff8'0000'0000'1234ull);
  const std::vector<double> doubles{-0.0, nanWithPayload, INFINITY, -1.5, 0.0};
  auto chunk = detail::makeEmptyChunk(state.columns);
  for (std::size_t r = 0; r < doubles.size(); ++r) {
    std::get<0>(chunk->values[0]).push_back(-static_cast<std::int64_t>(r) - 1);
    // Counts down from the largest 64-bit value; such numbers would not survive a detour through
    // double.
    std::get<1>(chunk->values[1]).push_back(~std::uint64_t{0} - r);
    std::get<2>(chunk->values[2]).push_back(doubles[r]);
    // Row 2 is erased but keeps its values in the columns, so rowCount stays 5 while liveCount is
    // 4.
    chunk->live.push_back(r == 2 ? 0 : 1);
  }
  state.chunks.push_back(chunk);
  state.rowCount = doubles.size();
  state.liveCount = doubles.size() - 1;
  writeCheckpoint(dir / "t.kdb", encodeCheckpoint(state));

  const auto read = readCheckpoint(dir / "t.kdb", kCache);
  EXPECT_EQ(read->generation, 77u);
  EXPECT_EQ(read->rowCount, 5u);
  EXPECT_EQ(read->liveCount, 4u);
  EXPECT_EQ(read->columns, state.columns);
  ASSERT_EQ(read->chunks.size(), 1u);
  EXPECT_EQ(read->chunks[0]->live, chunk->live);
  EXPECT_EQ(std::get<0>(read->chunks[0]->values[0]), std::get<0>(chunk->values[0]));
  EXPECT_EQ(std::get<1>(read->chunks[0]->values[1]), std::get<1>(chunk->values[1]));
  for (std::size_t r = 0; r < doubles.size(); ++r) {
    // Compared as bits because NaN never equals itself and -0.0 equals 0.0, so comparing doubles
    // would fail on the first and miss a lost sign on the second.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<2>(read->chunks[0]->values[2])[r]),
              std::bit_cast<std::uint64_t>(doubles[r]));
  }
  // The reader must attach derived metadata covering the chunks it read, since getDerivedColumn
  // throws on a state without it.
  ASSERT_TRUE(read->derived);
  EXPECT_EQ(read->derived->depth, 0);
  EXPECT_EQ(read->derived->chunkCount, 1u);
}

TEST(Checkpoint, ShortAndEmptyFiles) {
  kv::test::TempDir dir;
  // One byte less than the 40-byte header and the 8-byte hash need together.
  test::writeFileBytes(dir / "short.kdb", std::vector<std::byte>(47));
  EXPECT_EQ(readError(dir / "short.kdb"), "checkpoint too short");
  test::writeFileBytes(dir / "empty.kdb", {});
  EXPECT_EQ(readError(dir / "empty.kdb"), "invalid checkpoint size");
  const std::string missing =
      thrownMessage<std::system_error>([&] { readCheckpoint(dir / "missing.kdb", kCache); });
  // Only the start is compared, because std::system_error appends the system's own error text.
  EXPECT_TRUE(test::startsWith(missing, "open checkpoint")) << missing;
}

TEST(Checkpoint, AnyFlippedByteFailsTheChecksum) {
  kv::test::TempDir dir;
  const auto path = makeDatabase(dir);
  const std::vector<std::byte> good = test::readFileBytes(path);
  // Covers the magic, the header and the stored hash too. All of them give the checksum message,
  // so the hash is checked before any field is interpreted. FNV-1a's steps are reversible, so a
  // single changed byte always changes the result.
  for (std::size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::byte> bad = good;
    bad[i] ^= std::byte{0x10};
    test::writeFileBytes(path, bad);
    EXPECT_EQ(readError(path), "checkpoint checksum mismatch");
  }
}

TEST(Checkpoint, MalformedContentsBehindAValidHash) {
  kv::test::TempDir dir;
  const auto path = dir / "t.kdb";
  detail::State state;
  state.columns = {{"ab", ColumnType::Int64}};
  auto chunk = detail::makeEmptyChunk(state.columns);
  std::get<0>(chunk->values[0]).push_back(9);
  chunk->live.push_back(1);
  state.chunks.push_back(chunk);
  state.rowCount = state.liveCount = 1;
  const CheckpointImage image = encodeCheckpoint(state);
  const std::vector<std::byte> good(image.begin(), image.end());
  // The first live byte, at 58: after the header, the type and name length, and the two name
  // bytes. The whole image is 75 bytes.
  const std::size_t liveAt = 40 + 16 + 2;

  struct Case {
    const char* name;
    std::function<void(std::vector<std::byte>&)> change;
    const char* message;
  };
  // Each case edits a good image of one row, whose payload is 9 bytes. A row count of 2 would need
  // 18, and ~0ull / 3 rows times 9 no longer fits in 64 bits, so the size check must not be fooled
  // by wrapping.
  const Case cases[] = {
      {"version 2", [](auto& b) { kv::storeU64Le(b.data() + 8, 2); },
       "unsupported checkpoint format"},
      {"magic", [](auto& b) { b[0] = std::byte{'X'}; }, "unsupported checkpoint format"},
      {"no columns", [](auto& b) { kv::storeU64Le(b.data() + 32, 0); },
       "invalid checkpoint dimensions"},
      {"1025 columns", [](auto& b) { kv::storeU64Le(b.data() + 32, 1025); },
       "invalid checkpoint dimensions"},
      {"type 3", [](auto& b) { kv::storeU64Le(b.data() + 40, 3); }, "invalid checkpoint schema"},
      {"empty name", [](auto& b) { kv::storeU64Le(b.data() + 48, 0); },
       "invalid checkpoint schema"},
      {"name past the data", [](auto& b) { kv::storeU64Le(b.data() + 48, 60000); },
       "truncated checkpoint"},
      {"row count too large", [](auto& b) { kv::storeU64Le(b.data() + 24, 2); },
       "checkpoint payload size mismatch"},
      {"row count overflowing", [](auto& b) { kv::storeU64Le(b.data() + 24, ~0ull / 3); },
       "checkpoint payload size mismatch"},
      {"live byte 2", [&](auto& b) { b[liveAt] = std::byte{2}; }, "invalid tombstone"},
      {"repeated name",
       [](auto& b) {
         // Two columns "ab" and "ab": rewrite the header as a two-column file without rows.
         std::vector<std::byte> two(b.begin(), b.begin() + 58);
         // Without rows the expected payload is empty, so the size check passes and the repeated
         // name is what gets reported.
         kv::storeU64Le(two.data() + 24, 0);
         kv::storeU64Le(two.data() + 32, 2);
         // Bytes 40 to 57 are the whole entry of column "ab", appended a second time.
         two.insert(two.end(), b.begin() + 40, b.begin() + 58);
         // Makes room for the hash; without it rehash would overwrite the end of the second column
         // entry. The image is then 58 + 18 + 8 = 84 bytes.
         two.resize(two.size() + 8);
         b = two;
       },
       "duplicate checkpoint field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> bytes = good;
    c.change(bytes);
    rehash(bytes);
    test::writeFileBytes(path, bytes);
    EXPECT_EQ(readError(path), c.message);
  }
}

TEST(Checkpoint, ErasedRowLowersTheLiveCount) {
  kv::test::TempDir dir;
  detail::State state;
  state.columns = {{"v", ColumnType::UInt64}};
  auto chunk = detail::makeEmptyChunk(state.columns);
  for (std::uint64_t r = 0; r < 3; ++r) {
    std::get<1>(chunk->values[0]).push_back(r);
    chunk->live.push_back(r == 1 ? 0 : 1);
  }
  state.chunks.push_back(chunk);
  state.rowCount = 3;
  state.liveCount = 2;
  writeCheckpoint(dir / "t.kdb", encodeCheckpoint(state));
  Database db = open(dir / "t.kdb", {}, kCache);
  // The snapshot counts live rows only, while row ids keep their place: row 1 is refused and row 2
  // still holds 2, not shifted down.
  EXPECT_EQ(db.snapshot().rowCount(), 2u);
  EXPECT_EQ(thrownMessage<std::out_of_range>([&] { db.snapshot().get(1, 0); }),
            "missing or deleted row");
  EXPECT_EQ(std::get<std::uint64_t>(db.snapshot().get(2, 0)), 2u);
}

TEST(Checkpoint, StalePendingFileIsIgnoredAndReplaced) {
  kv::test::TempDir dir;
  const auto path = dir / "t.kdb";
  open(path, {{"v", ColumnType::UInt64}}, kCache);
  test::writeFileBytes(dir / "t.kdb.pending", std::vector<std::byte>(100, std::byte{0xEE}));
  Database db = open(path, {}, kCache);
  Transaction tx = db.begin();
  for (std::uint64_t r = 0; r < 100'001; ++r)
    tx.append({r});
  tx.commit();  // the mutation log overflowed: this commit writes a checkpoint
  EXPECT_FALSE(std::filesystem::exists(dir / "t.kdb.pending"));
  EXPECT_FALSE(std::filesystem::exists(dir / "t.kdb.journal"));
  // readCheckpoint looks at the checkpoint file itself, so finding every row here shows that the
  // commit did not leave them to a journal.
  EXPECT_EQ(readCheckpoint(path, kCache)->rowCount, 100'001u);
}

TEST(Checkpoint, FailedWriteLeavesThePreviousCheckpoint) {
  kv::test::TempDir dir;
  const auto path = dir / "t.kdb";
  open(path, {{"v", ColumnType::UInt64}}, kCache);
  const std::vector<std::byte> before = test::readFileBytes(path);
  // A folder in the pending file's place makes its creation fail.
  std::filesystem::create_directory(dir / "t.kdb.pending");
  const std::string message =
      thrownMessage<std::system_error>([&] { writeCheckpoint(path, std::vector<std::byte>(64)); });
  EXPECT_TRUE(test::startsWith(message, "create checkpoint")) << message;
  EXPECT_EQ(test::readFileBytes(path), before);
}

}  // namespace
}  // namespace kalvdb
