// Typed names claimed by a CAD command and a LISP script, or by several scripts: the reserved
// CAD names, which scripts provide which name, the conflicts between them and the user's stored
// decisions, so that a typed name is never run on a guess.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct LispLibrary;

inline constexpr std::string_view kLispConflictHeader = "KALVENOR_LISP_CONFLICT_V1";
inline constexpr char kLispConflictFileName[] = "lisp_conflicts.state";
inline constexpr char kCadDecision[] = "CAD";
inline constexpr std::string_view kLispDecisionPrefix = "LISP:";
// Decision lines read at most, and the longest name and value kept.
inline constexpr std::size_t kMaxLispDecisionLines = 8192;
inline constexpr std::size_t kMaxLispDecisionNameBytes = 128;
inline constexpr std::size_t kMaxLispDecisionValueBytes = 64;
// The decisions file is nowhere near this large.
inline constexpr std::size_t kMaxLispConflictFileBytes = 1u << 20;

// The conflict prompt's choices: the CAD command (offered only for a reserved name), the script
// shown, switching the shown script off, or showing the next script.
enum class LispConflictChoice { kCad, kUseShownScript, kSwitchShownScriptOff, kNextScript };

struct LispCommandConflict {
  std::string name;  // upper-case
  bool reservedByCad = false;
  std::vector<std::uint64_t> providerIds;  // ascending, no duplicates
};

class LispConflictStore {
 public:
  std::set<std::string> reservedNames;
  std::map<std::string, std::vector<std::uint64_t>> providers;
  std::vector<LispCommandConflict> conflicts;  // by name
  // Name → "CAD" or "LISP:" + lower-case hexadecimal id; never pruned.
  std::map<std::string, std::string> decisions;

  // The fixed CAD names plus the commands and aliases of a command index file; false (the
  // fixed names kept) when the file cannot be read.
  bool loadReservedNames(const std::filesystem::path& commandIndex);
  void loadReservedNamesText(std::string_view text);
  // The stored decisions; a missing file is none, a file of another format false. A line whose
  // value holds a control byte is skipped, so what decisionsText writes reads back equal.
  bool load(const std::filesystem::path& path);
  bool loadText(std::string_view text);
  std::string decisionsText() const;
  // Writes the decisions through a staged file moved over path in one step.
  bool save(const std::filesystem::path& path) const;

  void rebuild(const LispLibrary& library);
  std::optional<LispCommandConflict> find(std::string_view name) const;
  std::optional<LispCommandConflict> firstUndecidedConflict() const;
  bool isDecided(const LispCommandConflict& conflict) const;
  bool setDecision(const LispCommandConflict& conflict, std::uint64_t scriptId);
  // The script a typed name runs; none when the CAD side runs it (or the user has not decided).
  std::optional<std::uint64_t> resolve(std::string_view name) const;
};

}  // namespace kv
