// What APPLOAD found: one discovered file with its kind and size, and the whole discovery with
// its counts and whether a cap cut it short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

enum class ApploadResourceKind : std::uint8_t {
  kShxFont = 0,
  kTrueTypeFont = 1,
  kOpenTypeFont = 2,
  kFontCollection = 3,
  kLinetypeFile = 4,
  kLispSource = 5,
  kCompiledLisp = 6,
};

struct ApploadResource {
  std::filesystem::path path;
  ApploadResourceKind kind = ApploadResourceKind::kShxFont;
  std::uint64_t sizeBytes = 0;

  // Copies the file to destination when nothing is there yet, through a ".partial" sibling made
  // exclusively and moved into place without replacing anything. An identical file already there
  // is success with *alreadyPresent set; a different one, a link on the way or a stale
  // ".partial" is failure. expectedDigest is the source's SHA-256 in lower-case hexadecimal.
  bool copyInto(const std::filesystem::path& destination, const std::string& expectedDigest,
                bool* alreadyPresent) const;
};

struct ApploadDiscovery {
  std::vector<ApploadResource> resources;  // by normalized path unless truncated
  std::uint64_t visited = 0;               // directory entries and direct SHX inputs counted
  std::uint64_t refused = 0;  // candidates failing a size or content test, SHX scan refusals
  bool truncated = false;     // a cap was reached
};

}  // namespace kv
