// Commit names, sheet positions, the command dispatch and GITRESTORE.
#include "kalvgit/version_commands.h"

#include <charconv>

#include "core/text/ascii_upper.h"
#include "kalvgit/history.h"
#include "kalvgit/internal/command_text.h"
#include "kalvgit/nonce.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "kalvgit/snapshot_export.h"

namespace kv::kalvgit {
namespace {

// Shortest commit prefix a command resolves; anything shorter is too likely to be ambiguous.
constexpr std::size_t kMinCommitPrefix = 7;
// A SHA-256 digest is 32 bytes, written as two hex digits each.
constexpr std::size_t kCommitIdLength = 64;
// Prefixes are matched against this much of the branch's history.
constexpr std::uint64_t kPrefixHistoryLimit = 100000;

// Characters of the commit id and of the nonce in a restore folder's name.
constexpr std::size_t kRestoreIdChars = 10;
constexpr std::size_t kRestoreNonceChars = 7;

constexpr char kRestoreUsage[] =
    "GITRESTORE <HEAD|Commit ID> [new output folder]; never overwrites active project";

}  // namespace

std::optional<std::string> resolveCommitSpec(const std::filesystem::path& root,
                                             std::string_view spec) {
  if (internal::isHeadWord(spec)) {
    const std::optional<std::string> branch = readHeadBranch(root);
    if (!branch) return std::nullopt;
    std::optional<std::string> head = readBranchHead(root, *branch);
    // An empty head means the branch has no commit yet, so HEAD names nothing that could be
    // resolved.
    if (!head || head->empty()) return std::nullopt;
    return head;
  }
  if (spec.size() < kMinCommitPrefix || spec.size() > kCommitIdLength ||
      !internal::isLowerHex(spec))
    return std::nullopt;
  // A full id is loaded directly and need not lie in the current branch's history, whereas a
  // shorter prefix is searched only there.
  if (spec.size() == kCommitIdLength) {
    if (!loadCommit(root, spec)) return std::nullopt;
    return std::string(spec);
  }
  std::optional<std::string> found;
  for (std::string& id : listHistoryIds(root, kPrefixHistoryLimit)) {
    if (!id.starts_with(spec)) continue;
    // A second match makes the prefix ambiguous and gives no result. The loop therefore goes on
    // after the first match instead of returning it at once.
    if (found) return std::nullopt;
    found = std::move(id);
  }
  return found;
}

std::optional<std::size_t> parseSheetIndex(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12a" fails, as does a number too large for 64 bits. Zero
  // is refused before the subtraction, which would otherwise wrap around to the largest value; "3"
  // gives index 2.
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return static_cast<std::size_t>(value - 1);
}

CommandResult dispatchCommand(const std::filesystem::path& root, drawing_binder::Draft& draft,
                              const std::vector<std::string>& tokens) {
  if (tokens.empty()) return {};
  const std::string word = asciiUpperCopy(tokens.front());
  if (word == "GITBINDER") return runBinderCommand(root, draft, tokens);
  if (word == "GITRESTORE") return runRestoreCommand(root, tokens);
  // The default reply has handled false, which tells the caller that the word belongs to some
  // other command.
  return {};
}

CommandResult runRestoreCommand(const std::filesystem::path& root,
                                const std::vector<std::string>& tokens) {
  // The command word is itself a token, so two tokens mean a commit alone and three mean a commit
  // and a folder.
  if (tokens.size() != 2 && tokens.size() != 3) return CommandResult::failed(kRestoreUsage);
  const std::optional<std::string> id = resolveCommitSpec(root, tokens[1]);
  if (!id) return CommandResult::failed("Snapshot not found in reachable history");
  std::filesystem::path destination;
  if (tokens.size() == 3) {
    std::optional<std::filesystem::path> typed = internal::typedPath(tokens[2]);
    if (!typed) return CommandResult::failed("Restore destination must be an absolute new folder");
    destination = std::move(*typed);
  } else {
    const std::string nonce = makeNonce();
    if (nonce.empty()) return CommandResult::failed("Restore refused: random source unavailable");
    // The suffix is 28 characters long: "-restored-" (10), 10 digits of the id, a dash and 7
    // characters of the nonce. The nonce lets the same commit be restored again under a different
    // name.
    destination = internal::projectSibling(root, "-restored-" + id->substr(0, kRestoreIdChars) +
                                                     "-" + nonce.substr(0, kRestoreNonceChars));
  }
  // Checks the typed and the generated destination alike.
  if (!destination.is_absolute())
    return CommandResult::failed("Restore destination must be an absolute new folder");
  // The empty callback means this export cannot be cancelled, and the default durability flushes
  // the files to disk before the folder is published.
  const Status exported = exportSnapshot(root, *id, destination, {});
  if (!exported.ok) return CommandResult::failed("Restore refused: " + exported.message);
  CommandResult result =
      CommandResult::succeeded("Snapshot restored to new folder: " + portablePath(destination));
  result.outputFolder = destination;
  return result;
}

}  // namespace kv::kalvgit
