// The LISP library: the scripts of the library folder and of the APPLOAD-approved folder, with
// their switches and shortcuts, and the per-user state file that keeps those across runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lisp/lisp_library_entry.h"

namespace kv {

inline constexpr std::string_view kLispStateHeader = "KALVENOR_LISP_STATE_V1";
inline constexpr char kLispStateFileName[] = "lisp_registry.state";
inline constexpr char kBuiltinLispMarkerFileName[] = "ostrelin_lisp_l_registered.state";
inline constexpr char kBuiltinLispMarkerText[] = "KALVENOR_OSTRELIN_LISP_L_REGISTERED\n";
inline constexpr char kLispLibraryFolderName[] = "lisp_library";
inline constexpr char kBuiltinLispFolderName[] = "ostrelin_builtin";
// A state file holds one short line per script; anything larger is not a state file.
inline constexpr std::size_t kMaxLispStateFileBytes = 1u << 20;

struct LispLibrary {
  std::vector<LispLibraryEntry> entries;  // by name, ascending bytes

  const LispLibraryEntry* findById(std::uint64_t id) const;
  LispLibraryEntry* findById(std::uint64_t id);
  // False when no entry has the id. The caller switches on only readable, unprotected scripts.
  bool setActive(std::uint64_t id, bool on);
  // The first active entry whose shortcut equals the key name byte for byte; none for "".
  const LispLibraryEntry* findActiveByShortcut(std::string_view key) const;

  // The header line and one "id TAB 0|1 TAB shortcut" line per entry, in library order.
  std::string stateText() const;
  // Writes the state through a staged file moved over path in one step; on failure the
  // previous file stays and *error tells why.
  bool saveState(const std::filesystem::path& path, std::string* error = nullptr) const;
  // Applies the switches and shortcuts of a state file. A missing file is no error; a file of
  // another format changes nothing and gives "unsupported LISP state file".
  bool loadState(const std::filesystem::path& path, std::string* error = nullptr);
  // The same over the file's bytes.
  bool applyStateText(std::string_view text, std::string* error = nullptr);
};

}  // namespace kv
