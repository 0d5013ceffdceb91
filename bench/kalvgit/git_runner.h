// Runs git for the comparison benchmark: an argument vector through posix_spawn, with a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::bench {

// Runs "git -C folder args..." with output discarded and a clean configuration (no system or
// user settings). True when git exits with status 0 before the limit; on the limit the child is
// killed and the call fails.
bool runGit(const std::filesystem::path& folder, const std::vector<std::string>& args,
            std::chrono::seconds limit, std::string* reason = nullptr);

}  // namespace kv::bench
