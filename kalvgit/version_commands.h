// The typed version-store commands that need no window: their one-line reply, commit names,
// sheet positions, GITBINDER and GITRESTORE.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::drawing_binder {
struct Draft;
}

namespace kv::kalvgit {

// The reply of a version-store command; a default reply means "not one of ours".
struct CommandResult {
  bool handled = false;
  bool ok = false;                     // also true for a usage text, SHOW and LIST
  std::string message;                 // one line, UTF-8
  std::filesystem::path outputFolder;  // set only by a successful GITRESTORE

  static CommandResult failed(std::string text) { return {true, false, std::move(text), {}}; }
  static CommandResult succeeded(std::string text) { return {true, true, std::move(text), {}}; }
};

// "HEAD" or "head", a full 64-digit id that loads, or a 7 to 63 digit prefix (0-9, a-f) that
// matches exactly one commit of the current branch's history.
std::optional<std::string> resolveCommitSpec(const std::filesystem::path& root,
                                             std::string_view spec);

// A 1-based sheet position (base 10, no sign, fits in 64 bits, not 0) as a 0-based index.
std::optional<std::size_t> parseSheetIndex(std::string_view text);

// GITBINDER and GITRESTORE by their first token (ASCII case ignored); anything else, or no token,
// gives the default reply.
CommandResult dispatchCommand(const std::filesystem::path& root, drawing_binder::Draft& draft,
                              const std::vector<std::string>& tokens);

CommandResult runBinderCommand(const std::filesystem::path& root, drawing_binder::Draft& draft,
                               const std::vector<std::string>& tokens);

CommandResult runRestoreCommand(const std::filesystem::path& root,
                                const std::vector<std::string>& tokens);

// GITBINDER ADDALL HEAD: every committed drawing of HEAD that no sheet pins yet, numbered S-n
// with the smallest free n.
CommandResult pinAllCommittedDrawings(const std::filesystem::path& root,
                                      drawing_binder::Draft& draft);

}  // namespace kv::kalvgit
