// LIN linetype libraries: the plain-text files of named dash patterns, read into the custom
// linetype registry with their values in millimetres.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Largest LIN file read; a linetype library is a few kilobytes.
inline constexpr std::uint64_t kMaxLinFileBytes = 4u << 20;
// Most header lines one file may hold; the next one ends the load.
inline constexpr std::uint64_t kMaxLinDefinitions = 4096;
// Longest description kept, in bytes; a longer one is cut.
inline constexpr std::size_t kMaxLinDescriptionBytes = 1024;

enum class LinUnits : std::int32_t {
  kAutomatic = 0,  // by the file's name: acad.lin and acadlt.lin are in inches
  kMillimetres = 1,
  kInches = 2,
};

// The factor from the file's unit to millimetres: 25.4 for inches, 1 for millimetres, and for
// automatic (or any other value) 25.4 when the file name, lower-cased, is "acad.lin" or
// "acadlt.lin", else 1.
double linUnitScale(const std::filesystem::path& path, LinUnits units);

struct LinLoadReport {
  std::filesystem::path path;
  std::uint64_t definitionsSeen = 0;  // header lines
  std::uint64_t loaded = 0;           // definitions registered
  std::uint64_t replaced = 0;         // registered over a custom linetype of the same name
  std::uint64_t complexSkipped = 0;   // bracketed text or shape elements dropped
  std::uint64_t skipped = 0;          // definitions dropped: alignment, value or registry refusal
  double unitScale = 1.0;
  std::vector<std::string> warnings;
};

// One definition as read, its values already in millimetres.
struct LinDefinition {
  std::string name;         // as read, at most 255 bytes
  std::string description;  // as read, at most 1024 bytes
  std::vector<double> pattern;
};

// What the text of a LIN file holds, before anything is registered. error is empty unless a
// limit ended the reading; the definitions read before it are kept.
struct LinParse {
  std::vector<LinDefinition> definitions;  // in file order
  std::uint64_t definitionsSeen = 0;
  std::uint64_t complexSkipped = 0;
  std::uint64_t skipped = 0;  // bad alignment or value
  std::vector<std::string> warnings;
  std::string error;
};

// The definitions of a LIN text with every dash value multiplied by unitScale. Touches nothing
// outside its result.
LinParse parseLinText(std::string_view bytes, double unitScale);

// Reads the LIN file and registers its definitions in file order with registerCustomLinetype.
// True when at least one was registered: *report receives the counts and *error is cleared.
// False on any error, with *error set and *report holding the state reached; definitions
// registered before the error stay registered.
bool loadLinFile(const std::filesystem::path& path, LinLoadReport* report, std::string* error,
                 LinUnits units);

// The fields of a pattern line: split at commas outside double quotes and outside square
// brackets, each trimmed; at least one, possibly empty.
std::vector<std::string> splitLinFields(std::string_view line);

// A trimmed field read as a finite number with strtod's syntax in the "C" locale.
std::optional<double> parseLinNumber(std::string_view field);

}  // namespace kv
