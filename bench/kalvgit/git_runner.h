// Runs the outside peers of the version-store benchmarks (git, tar): an argument vector through
// posix_spawn, with a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::bench {

// Runs "program args..." with output discarded, standard input from stdinFile (or /dev/null when
// empty) and a clean environment (no system or user git settings). True when the program exits
// with status 0 before the limit; on the limit the child is killed and the call fails.
bool runProgram(const std::string& program, const std::vector<std::string>& args,
                std::chrono::seconds limit, std::string* reason = nullptr,
                const std::filesystem::path& stdinFile = {});

// runProgram of "git -C folder args...", the git configuration of the folder's HOME only.
bool runGit(const std::filesystem::path& folder, const std::vector<std::string>& args,
            std::chrono::seconds limit, std::string* reason = nullptr,
            const std::filesystem::path& stdinFile = {});

}  // namespace kv::bench
