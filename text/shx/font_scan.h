// The cheap test that a path is a plausible SHX font (size and signature line) and the bounded
// recursive scan that collects such files from a list of folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::shx {

inline constexpr std::uint64_t kMinFontFileBytes = 25;
inline constexpr std::uint64_t kMaxFontFileBytes = 32u * 1024u * 1024u;
// The signature line must end within the first 64 bytes, at offset 18 or later.
inline constexpr std::size_t kSignatureReadBytes = 64;
inline constexpr std::size_t kMinSignatureLineBytes = 18;
// Files a scan examines at most, whatever the caller asks, and entries it walks at most.
inline constexpr std::uint64_t kMaxScanFiles = 65536;
inline constexpr std::uint64_t kMaxScanEntries = 1000000;
// Entries at this depth or deeper (0 = a root's own entries) are not entered.
inline constexpr int kScanDepth = 7;

struct FontFileCandidate {
  std::filesystem::path path;  // as found by the scan
  std::string name;            // the file name as UTF-8, letter case unchanged
  std::uint64_t bytes = 0;
  std::string header;  // the signature line without its terminator
};

struct FontScanResult {
  std::vector<FontFileCandidate> files;  // by name, then by path (byte order)
  std::uint64_t candidates = 0;          // distinct ".shx" paths examined
  std::uint64_t visited = 0;             // directory entries walked
  std::uint64_t rejected = 0;            // examined paths that failed validation
  bool truncated = false;                // a limit stopped the scan
};

// Not a symbolic link itself, a regular file, 25 to 32 MiB; the size goes to *bytes.
bool isCandidateFontFile(const std::filesystem::path& path, std::uint64_t* bytes);

// A candidate whose first bytes hold an SHX signature line ("AutoCAD-", then "shapes",
// "unifont" or "bigfont" in any case); the line goes to *header.
bool isShxFile(const std::filesystem::path& path, std::string* header);

// The SHX files in and under the roots; maxFiles 0 counts as 1 and at most 65536 are examined.
FontScanResult collectShxFiles(const std::vector<std::filesystem::path>& roots,
                               std::uint64_t maxFiles);

}  // namespace kv::shx
