// The per-user SHX cache root, the external folder list file beside it, and the counter that
// tells every SHX cache when a font name may resolve differently.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace kv::shx {

// Added to by every change that can alter which file a font name resolves to: a saved external
// folder list, a published catalog, a dropped or changed font verification.
inline std::atomic<std::uint64_t> fontStoreGeneration{0};

// KALVENOR_SHX_CACHE_ROOT when set and not empty; else "shx_cache" in the user's data folder;
// else "shx_cache" in the owner-only folder "kalvenor-shx-cache-<uid>" of the temporary folder.
// Empty when that shared-folder fallback is not this user's private folder, so that nothing
// another user planted is ever read or written. Computed on every call; the root itself is not
// created.
std::filesystem::path fontCacheRoot();

// "external_shx_folders.txt" in the parent folder of the cache root; empty with the root.
std::filesystem::path externalFoldersFile();

}  // namespace kv::shx
