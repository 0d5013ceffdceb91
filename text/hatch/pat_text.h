// The text of PAT hatch pattern files: header lines naming patterns, family lines giving their
// line families, read within fixed limits.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/hatch/hatch_families.h"
#include "text/hatch/hatch_pattern_library.h"

namespace kv {

// Largest PAT file read; the richest libraries shipped with CAD programs stay far below it.
inline constexpr std::uint64_t kMaxPatFileBytes = 4u << 20;
// Most lines, bytes in one line (its CR included) and header lines one PAT text may hold.
inline constexpr std::size_t kMaxPatLines = 100000;
inline constexpr std::size_t kMaxPatLineBytes = 4096;
inline constexpr std::size_t kMaxPatHeaders = 4096;
// Longest pattern name, in bytes.
inline constexpr std::size_t kMaxPatNameBytes = 120;
// Largest value a family line may hold; anything bigger is corruption, not a pattern.
inline constexpr double kMaxPatValue = 1e12;

struct PatLoadStats {
  std::uint64_t loaded = 0;    // patterns accepted, a redefinition in the same file counted again
  std::uint64_t rejected = 0;  // patterns refused as a whole
  std::uint64_t replaced = 0;  // accepted patterns whose name was taken already
};

// The fields of a family line: split at every comma, each trimmed.
std::vector<std::string> splitPatFields(std::string_view line);

// A family line "angle, x, y, dx, dy[, dash...]" as a family in the pattern's frame; false for a
// malformed line or one whose lines would not advance across themselves.
bool parsePatLine(std::string_view line, HatchLineFamily& family);

// The patterns of a PAT text stored into patterns under their normalised names, with the counts
// added to stats. False, with patterns and stats untouched, when a limit is exceeded.
bool parsePatText(std::string_view text, std::map<std::string, HatchPatternDefinition>& patterns,
                  PatLoadStats& stats);

}  // namespace kv
