// The ".lock" side file that keeps a database open in one core across all processes.
#pragma once

#include <filesystem>

namespace kalvdb {

namespace detail {
class Core;
}

// The lock file of a database: its path with ".lock" appended.
std::filesystem::path lockFilePath(const std::filesystem::path& databasePath);

// Takes the lock file into core.lockFile for the core's whole life; throws the system error
// "database already open or lock unavailable" when another holder has it.
void openLockFile(detail::Core& core);

}  // namespace kalvdb
