// The process-wide catalogue of command names: resolution of typed words, suggestions and Tab
// completion, and the rows of the command browser. Loaded once from an optional
// "command_index.csv" and completed from the built-in tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct CommandIndexEntry {
  std::string name;  // upper-case ASCII, unique in the index
  std::vector<std::string> aliases;
  std::string group;
  std::string label;
  std::string description;

  friend bool operator==(const CommandIndexEntry&, const CommandIndexEntry&) = default;
};

// Lower scores rank first.
inline constexpr std::int32_t kNoCommandMatch = 2147483647;

struct CommandSuggestion {
  std::string name;
  std::int32_t score = kNoCommandMatch;

  friend bool operator==(const CommandSuggestion&, const CommandSuggestion&) = default;
};

// A larger index file is not ours; it is skipped like an unreadable one.
inline constexpr std::uintmax_t kMaxCommandIndexFileBytes = 1u << 20;

class CommandIndex {
 public:
  // Sorted by name; loaded on the first call and immutable afterwards.
  static const std::vector<CommandIndexEntry>& instance();
  static std::vector<std::string> names();
  // The text before its first blank, tab, CR or LF, a-z upper-cased.
  static std::string normalizeName(std::string_view text);
  // The command a word means: exact name, alias or unambiguous prefix; empty otherwise.
  static std::string resolve(std::string_view word);
  static std::vector<CommandSuggestion> suggest(std::string_view text, std::size_t limit);
  static std::string complete(std::string_view text);
  // The word as typed plus one blank when it names a known command.
  static std::optional<std::string> runtimeName(std::string_view word);
  // Runtime, ribbon and window commands in first-seen order.
  static std::vector<std::string> runtimeCommandNames();
  // Levenshtein distance of two byte strings.
  static int matchScore(std::string_view a, std::string_view b);

  // The parts of the load, open for tests.
  static std::vector<CommandIndexEntry> builtIn();
  // False when the file cannot be read, is too large, or yields no row.
  static bool parseFile(const std::filesystem::path& path, std::vector<CommandIndexEntry>* entries);
  // The rows of the file text; rows with a name outside the known names are kept here.
  static std::vector<CommandIndexEntry> parseText(std::string_view text);
  // KALVENOR_COMMAND_INDEX, then beside the executable, then the source tree's data folder.
  static std::vector<std::filesystem::path> candidatePaths();
  static std::vector<CommandIndexEntry> load(std::span<const std::filesystem::path> candidates);
};

}  // namespace kv
