/*
 * Derives the lock path from the database path and acquires that file into the core, turning a
 * failed acquire into a system error.
 */
#include "kalvdb/storage/lock_file.h"

#include "kalvdb/internal/state.h"
#include "kalvdb/storage/system_error.h"

namespace kalvdb {

std::filesystem::path lockFilePath(const std::filesystem::path& databasePath) {
  std::filesystem::path lock = databasePath;
  lock += ".lock";
  return lock;
}

void openLockFile(detail::Core& core) {
  if (!core.lockFile.acquire(lockFilePath(core.path))) {
    throwLastError("database already open or lock unavailable");
  }
}

}  // namespace kalvdb
