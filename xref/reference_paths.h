// The one written form of reference paths, their comparison keys and the identity of files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// Starting value of the hash that reference lookups and the reference database share; stored
// values depend on it.
inline constexpr std::uint64_t kXrefHashSeed = 0x14650fb0739d0383ull;

struct FileIdentityKey {
  // canonicalPathKey of the path; empty for an empty path.
  std::string pathKey;
  // "dev:" + 16 hex digits of the device + ":" + 16 of the inode; empty unless hasIdentity.
  std::string identity;
  bool hasIdentity = false;

  // The one comparable key per file: the identity when there is one, else the path key.
  const std::string& key() const { return hasIdentity ? identity : pathKey; }
};

// The path as UTF-8 with '/' as its only separator; nothing else is changed. Throws
// std::system_error for a path that is not valid UTF-8.
std::string portablePathString(const std::filesystem::path& path);
// The portable form for messages and trace lines: a path that is not UTF-8 is written as its
// bytes. Never throws.
std::string portablePathText(const std::filesystem::path& path);
// Every '\\' becomes '/'. Throws std::system_error for invalid UTF-8.
std::filesystem::path pathFromPortableString(std::string_view text);
// Weakly canonical, or lexically normal when the file system reports an error.
std::filesystem::path canonicalPath(const std::filesystem::path& path);
// The portable canonical path with ASCII capitals folded; other bytes stay.
std::string canonicalPathKey(const std::filesystem::path& path);
// Never throws; a file that cannot be queried has only its path key.
FileIdentityKey fileIdentityKey(const std::filesystem::path& path);
// The portable file-name component with ASCII capitals folded; empty after a trailing separator.
std::string caseFoldedPathKey(const std::filesystem::path& path);
std::uint64_t caseFoldedPathHash(const std::filesystem::path& path);
// ".dwg" or ".dxf" in any ASCII case; a name whose only dot leads has no extension.
bool hasDwgOrDxfExtension(const std::filesystem::path& path);

// ASCII 'A'-'Z' to lower case in place.
void foldAsciiCase(std::string& text);

}  // namespace kv
