/*
 * Decides which script answers a command name when several scripts, or a script and the CAD
 * program, claim it. Reserved names come from a fixed list plus the command index, and rebuild
 * combines them with the library's active scripts into providers and conflicts. Decisions are kept
 * by upper-case name in a tab-separated text file and are checked against the current conflicts
 * each time they are used. Load the reserved names before calling rebuild, and call it again when
 * they or the library change, since lookups use its results.
 */
#include "lisp/library/lisp_conflict_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "commands/runtime/command_index.h"
#include "core/io/replacing_file_write.h"
#include "lisp/library/lisp_library.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"

namespace kv {

namespace {

// Written in upper case because names are folded to upper case before they are looked up.
constexpr std::array<std::string_view, 18> kFixedCadNames = {
    "LINE",  "CIRCLE", "ARC",   "MOVE", "COPY", "TRIM",  "OFFSET", "ERASE", "DELETE",
    "BLOCK", "INSERT", "LAYER", "SAVE", "OPEN", "PRINT", "UNDO",   "REDO",  "LISPLIB"};

// Folds ASCII letters alone; it builds the keys of reservedNames, providers and decisions, so
// lookups ignore case.
std::string upperAsciiCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Calls visit for every LF-separated line with one trailing CR removed.
template <typename Visit>
void forEachConflictFileLine(std::string_view text, Visit visit) {
  // "A\r\n\nB" gives "A", an empty line and "B"; a final LF adds no extra line. The visitor
  // returns false to stop early.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!visit(line)) return;
  }
}

// Excludes the tab and line breaks that separate fields and records in the decisions file.
bool isDecisionNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// A CR, TAB or other control byte in a value would not be written back as it was read: the writer
// ends each line with LF, and the reader takes one CR before it off.
bool isControlByte(char c) {
  // Without the cast, a byte such as 0xC3 could be negative where char is signed, and would pass
  // for a control byte.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The id of a "LISP:" decision: one to sixteen hexadecimal digits and nothing else.
std::optional<std::uint64_t> lispDecisionId(std::string_view decision) {
  if (!decision.starts_with(kLispDecisionPrefix)) return std::nullopt;
  const std::string_view digits = decision.substr(kLispDecisionPrefix.size());
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
  // Overflow sets ec, and a trailing character leaves end short of the last digit: "1f" gives 31,
  // "1fz" gives nothing.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return id;
}

std::string lispDecisionText(std::uint64_t id) {
  // Sixteen digits of four bits each hold any 64-bit id, so the conversion cannot run out of room;
  // 255 becomes "ff".
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id, 16);
  return std::string(kLispDecisionPrefix) + std::string(digits, end);
}

}  // namespace

// If the index cannot be read, the fixed names are still reserved, and false tells the caller that
// the index added none.
bool LispConflictStore::loadReservedNames(const std::filesystem::path& commandIndex) {
  std::string bytes;
  if (platform::readRegularFileNoFollow(commandIndex, kMaxCommandIndexFileBytes, &bytes) !=
      platform::BoundedReadResult::kRead) {
    loadReservedNamesText({});
    return false;
  }
  loadReservedNamesText(bytes);
  return true;
}

void LispConflictStore::loadReservedNamesText(std::string_view text) {
  reservedNames.clear();
  for (const std::string_view name : kFixedCadNames)
    reservedNames.emplace(name);
  forEachConflictFileLine(text, [this](std::string_view line) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return true;
    const std::string command = upperAsciiCopy(line.substr(0, comma));
    // Skips the column heading and a first field beginning with 0xEF, the first byte of a UTF-8
    // byte order mark.
    if (!command.empty() && command != "COMMAND" && !command.starts_with('\xEF'))
      reservedNames.insert(command);
    // In "LINE,L;LN,Draw" the commas stand at 4 and 9, so 9 - 4 - 1 = 4 bytes, "L;LN", are the
    // aliases. Without a second comma they run to the end of the line.
    const std::size_t second = line.find(',', comma + 1);
    std::string_view aliases = line.substr(
        comma + 1, second == std::string_view::npos ? std::string_view::npos : second - comma - 1);
    // Empty aliases, as in "L;;LN", are skipped, and the last one needs no semicolon.
    while (!aliases.empty()) {
      const std::size_t split = aliases.find(';');
      const std::string_view alias = aliases.substr(0, split);
      if (!alias.empty()) reservedNames.insert(upperAsciiCopy(alias));
      if (split == std::string_view::npos) break;
      aliases.remove_prefix(split + 1);
    }
    return true;
  });
}

// A missing or unreadable file means no decisions and is success, as on a first start. An
// oversized file is failure; both leave decisions empty.
bool LispConflictStore::load(const std::filesystem::path& path) {
  decisions.clear();
  std::string bytes;
  const platform::BoundedReadResult read =
      platform::readRegularFileNoFollow(path, kMaxLispConflictFileBytes, &bytes);
  if (read == platform::BoundedReadResult::kTooLarge) return false;
  if (read != platform::BoundedReadResult::kRead) return true;
  return loadText(bytes);
}

bool LispConflictStore::loadText(std::string_view text) {
  decisions.clear();
  const std::size_t firstEnd = text.find('\n');
  // A wrong first line rejects the whole text, while a malformed line further down is just
  // skipped.
  if (text.substr(0, firstEnd) != kLispConflictHeader) return false;
  if (firstEnd == std::string_view::npos) return true;
  std::size_t linesRead = 0;
  forEachConflictFileLine(text.substr(firstEnd + 1), [&](std::string_view line) {
    // Blank and malformed lines count towards the limit. Reaching it ends the reading but keeps
    // the decisions found so far, and the load still succeeds.
    if (linesRead++ >= kMaxLispDecisionLines) return false;
    const std::size_t tab = line.find('\t');
    if (line.empty() || tab == std::string_view::npos) return true;
    const std::string_view name = line.substr(0, tab);
    const std::string_view value = line.substr(tab + 1);
    if (name.empty() || name.size() > kMaxLispDecisionNameBytes ||
        !std::all_of(name.begin(), name.end(), isDecisionNameByte))
      return true;
    // The digits after the prefix are not checked here; a value without a valid id is treated as
    // undecided by isDecided.
    if (value.size() > kMaxLispDecisionValueBytes ||
        (value != kCadDecision && !value.starts_with(kLispDecisionPrefix)) ||
        std::any_of(value.begin(), value.end(), isControlByte))
      return true;
    // A name that appears twice keeps its later decision.
    decisions[upperAsciiCopy(name)] = std::string(value);
    return true;
  });
  return true;
}

std::string LispConflictStore::decisionsText() const {
  std::string text(kLispConflictHeader);
  text.push_back('\n');
  for (const auto& [name, decision] : decisions) {
    text.append(name);
    text.push_back('\t');
    text.append(decision);
    text.push_back('\n');
  }
  return text;
}

bool LispConflictStore::save(const std::filesystem::path& path) const {
  if (platform::isSymbolicLink(path)) return false;
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return false;
  }
  return writeFileReplacing(path, decisionsText(), ".tmp") == ReplacingWriteResult::kWritten;
}

// Decisions are left alone, so one made for a script that is now inactive applies again once the
// script returns.
void LispConflictStore::rebuild(const LispLibrary& library) {
  providers.clear();
  conflicts.clear();
  for (const LispLibraryEntry& entry : library.entries) {
    // Only active, parsed and unprotected scripts provide commands.
    if (!entry.active || !entry.parsedOk || entry.protectedLisp) continue;
    for (const std::string& command : entry.commands)
      providers[upperAsciiCopy(command)].push_back(entry.id);
  }
  for (auto& [name, ids] : providers) {
    // Sorting is needed by unique here and by the binary search in isDecided. Ids {7, 3, 7} become
    // {3, 7} and conflict, while {7, 7} becomes {7} and conflicts only with a reserved name.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const bool reserved = reservedNames.contains(name);
    if (reserved || ids.size() >= 2) conflicts.push_back({name, reserved, ids});
  }
}

std::optional<LispCommandConflict> LispConflictStore::find(std::string_view name) const {
  const std::string upper = upperAsciiCopy(name);
  for (const LispCommandConflict& conflict : conflicts)
    if (conflict.name == upper) return conflict;
  return std::nullopt;
}

std::optional<LispCommandConflict> LispConflictStore::firstUndecidedConflict() const {
  for (const LispCommandConflict& conflict : conflicts)
    if (!isDecided(conflict)) return conflict;
  return std::nullopt;
}

// A stored decision counts only while it still fits: the CAD choice needs a reserved name, and a
// script choice needs that script among the current providers. Otherwise the conflict is open
// again.
bool LispConflictStore::isDecided(const LispCommandConflict& conflict) const {
  const auto found = decisions.find(conflict.name);
  if (found == decisions.end()) return false;
  if (found->second == kCadDecision) return conflict.reservedByCad;
  const std::optional<std::uint64_t> id = lispDecisionId(found->second);
  return id && std::binary_search(conflict.providerIds.begin(), conflict.providerIds.end(), *id);
}

// Refuses a script that does not provide the command. The change is in memory until save is
// called.
bool LispConflictStore::setDecision(const LispCommandConflict& conflict, std::uint64_t scriptId) {
  if (std::find(conflict.providerIds.begin(), conflict.providerIds.end(), scriptId) ==
      conflict.providerIds.end())
    return false;
  decisions[conflict.name] = lispDecisionText(scriptId);
  return true;
}

// Gives no id when no script provides the name, when its conflict is undecided, or when the
// decision is for the CAD command; find and isDecided tell these cases apart.
std::optional<std::uint64_t> LispConflictStore::resolve(std::string_view name) const {
  const std::string upper = upperAsciiCopy(name);
  const auto provided = providers.find(upper);
  if (provided == providers.end() || provided->second.empty()) return std::nullopt;
  if (const std::optional<LispCommandConflict> conflict = find(upper)) {
    if (!isDecided(*conflict)) return std::nullopt;
    // at cannot throw here, since isDecided has just found a decision under this same name.
    return lispDecisionId(decisions.at(upper));
  }
  // Without a conflict the name has exactly one provider, because rebuild removed repeated ids.
  return provided->second.front();
}

}  // namespace kv
