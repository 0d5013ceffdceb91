// The ".coverage" file the bridge writes beside the staging file: the drawing's entity count,
// how many the bridge normalised, and one diagnostic line per omitted object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace kv {

// Diagnostic lines read after the counts, and the bytes kept of each.
inline constexpr std::size_t kMaxCoverageDiagnostics = 32;
inline constexpr std::size_t kMaxCoverageLineBytes = 450;
// Longest line read whole; the rest of a longer line is skipped unread.
inline constexpr std::size_t kCoverageLineReadLimit = 65536;

struct DwgBridgeCoverage {
  std::uint64_t total = 0;
  std::uint64_t normalized = 0;
  // Non-empty lines, each cut to whole UTF-8 characters within 450 bytes; filled only when
  // entities were omitted.
  std::vector<std::string> diagnostics;
};

// False when the first line does not start with two unsigned decimal numbers.
bool readDwgBridgeCoverage(std::istream& in, DwgBridgeCoverage& out);
bool readDwgBridgeCoverageFile(const std::filesystem::path& path, DwgBridgeCoverage& out);

// The longest prefix of at most maxBytes that ends on a UTF-8 character boundary of valid text;
// in stray continuation bytes the cut backs off at most three bytes.
std::string cutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace kv
