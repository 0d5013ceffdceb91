/*
 * Rebuilds the SHX index as a separate database file, renames that file over the published one and
 * then reopens it to count its rows. updateFontIndex runs these steps in order and stops at the
 * first that fails; a standard exception from one of them becomes a false result. Files left under
 * the build name are cleared before the rebuild starts.
 */
#include "text/shx/font_index.h"

#include <exception>
#include <string>
#include <system_error>

#include "kalvdb/database.h"
#include "platform/fs/file_lock.h"

namespace kv::shx {
namespace {

// The column order is the order in which buildIndex appends a row's values, so the two must change
// together.
std::vector<kalvdb::ColumnSpec> indexSchema() {
  return {{"name_hash", kalvdb::ColumnType::UInt64},
          {"digest_hi", kalvdb::ColumnType::UInt64},
          {"bytes", kalvdb::ColumnType::UInt64}};
}

std::filesystem::path companion(const std::filesystem::path& database, const char* suffix) {
  return std::filesystem::path(database.native() + suffix);
}

void removeIfPresent(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void removeCompanions(const std::filesystem::path& database) {
  for (const char* suffix : {".journal", ".pending", ".lock"})
    removeIfPresent(companion(database, suffix));
}

bool renameQuietly(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return !error;
}

// The database goes out of scope on return, so it is destroyed before publishIndex renames its
// file.
void buildIndex(const std::filesystem::path& build, const std::vector<FontIndexRow>& rows) {
  kalvdb::Database database = kalvdb::open(build, indexSchema(), kIndexBuildCacheBytes);
  kalvdb::Transaction transaction = database.begin();
  for (const FontIndexRow& row : rows)
    transaction.append(
        {kalvdb::Value(row.nameHash), kalvdb::Value(row.digestHi), kalvdb::Value(row.bytes)});
  transaction.commit();
}

// Swaps the built database in. The published index's own lock is held meanwhile: a reader that
// has it open keeps it, and this rebuild fails instead of pulling the file away under it.
bool publishIndex(const std::filesystem::path& build, const std::filesystem::path& index) {
  platform::FileLock held;
  if (!held.acquire(companion(index, ".lock"))) return false;
  removeIfPresent(companion(index, ".journal"));
  // Where a rename will not replace an existing file, the old index is deleted and the rename
  // tried once more.
  if (!renameQuietly(build, index)) {
    removeIfPresent(index);
    if (!renameQuietly(build, index)) return false;
  }
  // A journal still beside the build moves with it, since its name must follow the database's new
  // name.
  const std::filesystem::path buildJournal = companion(build, ".journal");
  std::error_code error;
  if (std::filesystem::exists(buildJournal, error) &&
      !renameQuietly(buildJournal, companion(index, ".journal"))) {
    return false;
  }
  return true;
}

// Runs on the published name, after the swap: false here does not bring the old index back.
bool verifyIndex(const std::filesystem::path& index, std::uint64_t expectedRows) {
  kalvdb::Database database = kalvdb::open(index, indexSchema(), kIndexVerifyCacheBytes);
  return database.snapshot().rowCount() == expectedRows;
}

}  // namespace

bool updateFontIndex(const std::filesystem::path& cacheRoot,
                     const std::vector<FontIndexRow>& rows) {
  const std::filesystem::path index = cacheRoot / "shx_font_index.kdb";
  const std::filesystem::path build = cacheRoot / "shx_font_index.build.kdb";
  removeIfPresent(build);
  removeCompanions(build);
  bool result = false;
  try {
    buildIndex(build, rows);
    result = publishIndex(build, index) && verifyIndex(index, rows.size());
  } catch (const std::exception&) {
    result = false;
  }
  removeCompanions(build);
  return result;
}

}  // namespace kv::shx
