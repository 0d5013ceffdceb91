/*
 * Checks that updateFontIndex builds the whole index anew in shx_font_index.build.kdb and then
 * puts it in place of shx_font_index.kdb. Results are judged by opening the database and counting
 * its rows. An open handle blocks the replacement, so it must be gone before an update that should
 * succeed.
 */
#include "text/shx/font_index.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kalvdb/database.h"
#include "tests/support/temp_dir.h"
#include "tests/text/shx/shx_test_files.h"

namespace kv::shx {
namespace {

namespace fs = std::filesystem;

std::vector<kalvdb::ColumnSpec> schema() {
  return {{"name_hash", kalvdb::ColumnType::UInt64},
          {"digest_hi", kalvdb::ColumnType::UInt64},
          {"bytes", kalvdb::ColumnType::UInt64}};
}

std::uint64_t rowsIn(const fs::path& database) {
  // The handle is a temporary, closed before the caller's next update.
  return kalvdb::open(database, schema(), 0).snapshot().rowCount();
}

TEST(FontIndex, RebuildsFromScratchAndVerifies) {
  kv::test::TempDir dir;
  // Two rows share the name hash 1 and both are kept, so the hash is no unique key.
  const std::vector<FontIndexRow> rows{{1, 2, 30}, {1, 3, 40}, {5, 6, 70}};
  ASSERT_TRUE(updateFontIndex(dir.path(), rows));
  EXPECT_EQ(rowsIn(dir / "shx_font_index.kdb"), 3u);
  ASSERT_TRUE(updateFontIndex(dir.path(), {{9, 9, 99}}));
  EXPECT_EQ(rowsIn(dir / "shx_font_index.kdb"), 1u);
  ASSERT_TRUE(updateFontIndex(dir.path(), {}));
  EXPECT_EQ(rowsIn(dir / "shx_font_index.kdb"), 0u);
  for (const char* left : {"shx_font_index.build.kdb", "shx_font_index.build.kdb.journal",
                           "shx_font_index.build.kdb.lock", "shx_font_index.build.kdb.pending"})
    EXPECT_FALSE(fs::exists(dir / left)) << left;
}

TEST(FontIndex, LeftOversOfAnInterruptedRebuildAreDeletedFirst) {
  kv::test::TempDir dir;
  // These are not valid databases, so the rebuild has to delete them rather than open them.
  for (const char* left : {"shx_font_index.build.kdb", "shx_font_index.build.kdb.journal",
                           "shx_font_index.build.kdb.lock"})
    test::writeText(dir / left, "damaged");
  EXPECT_TRUE(updateFontIndex(dir.path(), {{1, 2, 3}}));
  EXPECT_EQ(rowsIn(dir / "shx_font_index.kdb"), 1u);
}

TEST(FontIndex, AnIndexHeldOpenElsewhereIsNotReplaced) {
  kv::test::TempDir dir;
  ASSERT_TRUE(updateFontIndex(dir.path(), {{1, 2, 3}}));
  {
    kalvdb::Database reader = kalvdb::open(dir / "shx_font_index.kdb", schema(), 0);
    // The failed update leaves the old index with its one row and keeps the build file; once the
    // inner scope closes the reader, the same rows go in.
    EXPECT_FALSE(updateFontIndex(dir.path(), {{4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(reader.snapshot().rowCount(), 1u);
    EXPECT_TRUE(fs::exists(dir / "shx_font_index.build.kdb")) << "kept for the next rebuild";
  }
  EXPECT_EQ(rowsIn(dir / "shx_font_index.kdb"), 1u);
  EXPECT_TRUE(updateFontIndex(dir.path(), {{4, 5, 6}, {7, 8, 9}}));
}

TEST(FontIndex, AMissingCacheRootFails) {
  kv::test::TempDir dir;
  EXPECT_FALSE(updateFontIndex(dir / "missing", {{1, 2, 3}}));
}

}  // namespace
}  // namespace kv::shx
