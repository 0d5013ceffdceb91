// The once-per-user APPLOAD offer on the first start.
#pragma once

#include <filesystem>

namespace kv {

inline constexpr char kFirstRunApploadMarker[] = "first_run_appload_v1.seen";

// True exactly once per folder, also across processes: only the call that creates the marker
// folder "first_run_appload_v1.seen" inside `folder` gets true. False for an empty folder or one
// that is a symbolic link.
bool claimFirstRunAppload(const std::filesystem::path& folder);

}  // namespace kv
