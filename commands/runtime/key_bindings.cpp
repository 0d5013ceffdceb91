/*
 * Holds the custom shortcuts as a map from chord name to command and exchanges it with a
 * tab-separated text file. Loading fills a separate map and takes it over only once the whole text
 * has passed; bind and unbind change a copy, save it and then adopt it, so a failed save leaves
 * the live table as it was. Lookups compare names exactly, so a chord built from a key press must
 * be spelled as in the list of bindable keys.
 */
#include "commands/runtime/key_bindings.h"

#include <array>
#include <system_error>

#include "commands/runtime/command_tables.h"
#include "core/diagnostics/fail_with_reason.h"
#include "core/io/replacing_file_write.h"
#include "platform/fs/bounded_file_read.h"

namespace kv {
namespace {

constexpr std::array<std::string_view, 13> kBindableKeys = {
    "F4",         "F7",         "F12",        "CTRL+ALT+0", "CTRL+ALT+1",
    "CTRL+ALT+2", "CTRL+ALT+3", "CTRL+ALT+4", "CTRL+ALT+5", "CTRL+ALT+6",
    "CTRL+ALT+7", "CTRL+ALT+8", "CTRL+ALT+9"};

// Key codes of the keys that have names beyond letters, digits and function keys.
constexpr std::uint32_t kKeyTab = 9;
constexpr std::uint32_t kKeyEnter = 13;
constexpr std::uint32_t kKeySpace = 32;
constexpr std::uint32_t kKeyDelete = 46;
constexpr std::uint32_t kKeyF1 = 112;
constexpr std::uint32_t kKeyF24 = 135;
constexpr std::uint32_t kKeyPlus = 187;
constexpr std::uint32_t kKeyMinus = 189;

bool isModifierKey(std::uint32_t key) {
  return (key >= 16 && key <= 18) || (key >= 160 && key <= 165);
}

// An empty name marks a key that cannot be part of a chord; formatKeyName passes it on as its own
// empty result.
std::string baseKeyName(std::uint32_t key) {
  switch (key) {
    case kKeyTab:
      return "TAB";
    case kKeyEnter:
      return "ENTER";
    case kKeySpace:
      return "SPACE";
    case kKeyDelete:
      return "DELETE";
    case kKeyPlus:
      return "PLUS";
    case kKeyMinus:
      return "MINUS";
    default:
      break;
  }
  // Key codes of digits and capital letters equal their ASCII codes, so 65 becomes "A" by a plain
  // cast.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
    return std::string(1, static_cast<char>(key));
  if (key >= kKeyF1 && key <= kKeyF24) {
    std::string name(1, 'F');
    // Function keys have consecutive codes: 123 - 112 + 1 gives "F12".
    name += std::to_string(key - kKeyF1 + 1);
    return name;
  }
  return {};
}

}  // namespace

bool KeyBindingTable::isBindableKey(std::string_view key) {
  for (const std::string_view bindable : kBindableKeys)
    if (key == bindable) return true;
  return false;
}

bool KeyBindingTable::load(const std::filesystem::path& path, std::string* error) {
  std::error_code missing;
  // symlink_status looks at the link itself, so a dangling link counts as present and goes on to
  // the read instead of passing for a missing file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing))) {
    // With another error it is unknown whether a keymap exists, so the load fails instead of
    // reporting success with no file read.
    if (!missing || missing == std::errc::no_such_file_or_directory) return true;
    return failWithReason(error, "Could not open keymap");
  }
  std::string text;
  switch (platform::readRegularFileNoFollow(path, kMaxKeymapFileBytes, &text)) {
    case platform::BoundedReadResult::kRead:
      return loadText(text, error);
    case platform::BoundedReadResult::kCannotOpen:
    case platform::BoundedReadResult::kNotRegular:
      return failWithReason(error, "Could not open keymap");
    case platform::BoundedReadResult::kTooLarge:
    case platform::BoundedReadResult::kReadFailed:
      break;
  }
  return failWithReason(error, "Keymap read failed");
}

bool KeyBindingTable::loadText(std::string_view text, std::string* error) {
  std::size_t lineEnd = text.find('\n');
  // When the text has no line break, lineEnd is npos and substr takes all of it, so a bare header
  // is valid and gives an empty table.
  if (text.substr(0, lineEnd) != kKeymapHeader)
    return failWithReason(error, "Invalid keymap version");
  std::map<std::string, std::string> loaded;
  // The test uses the break found for the line just handled, so a last line without a closing
  // break is still read.
  while (lineEnd != std::string_view::npos) {
    text.remove_prefix(lineEnd + 1);
    lineEnd = text.find('\n');
    const std::string_view line = text.substr(0, lineEnd);
    if (line.empty()) continue;
    if (line.size() > kMaxKeymapLineBytes || line.find('\r') != std::string_view::npos)
      return failWithReason(error, "Invalid keymap entry");
    const std::size_t tab = line.find('\t');
    // Exactly one tab is allowed; a second one would otherwise end up inside the command name.
    if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos)
      return failWithReason(error, "Malformed keymap entry");
    const std::string_view key = line.substr(0, tab);
    const std::string_view command = line.substr(tab + 1);
    // emplace does not overwrite, so a second line for the same key refuses the whole file rather
    // than letting either line win.
    if (!isBindableKey(key) || !isRuntimeCommand(command) ||
        !loaded.emplace(std::string(key), std::string(command)).second)
      return failWithReason(error, "Unsupported or duplicate key binding");
  }
  bindings_ = std::move(loaded);
  return true;
}

bool KeyBindingTable::save(const std::filesystem::path& path, std::string* error) const {
  // With no bindings the file is the header line alone, which loadText reads back as an empty
  // table.
  std::string bytes = std::string(kKeymapHeader) + "\n";
  for (const auto& [key, command] : bindings_)
    bytes += key + "\t" + command + "\n";
  std::error_code folderError;
  std::filesystem::create_directories(path.parent_path(), folderError);
  if (folderError) return failWithReason(error, "Cannot create keymap directory");
  switch (writeFileReplacing(path, bytes, ".new", ReplacedFileAccess::kOwnerOnly)) {
    case ReplacingWriteResult::kWritten:
      return true;
    case ReplacingWriteResult::kCannotCreate:
      return failWithReason(error, "Cannot write keymap");
    case ReplacingWriteResult::kWriteFailed:
      return failWithReason(error, "Keymap flush failed");
    case ReplacingWriteResult::kMoveFailed:
      break;
  }
  return failWithReason(error, "Keymap commit failed");
}

// Also stores the pair in the table it is given, replacing the key's earlier command; bind
// therefore hands it a copy.
bool KeyBindingTable::validate(KeyBindingTable& table, const std::string& key,
                               const std::string& command, std::string* error) {
  if (!isBindableKey(key)) return failWithReason(error, "Key is reserved or unavailable");
  if (!isRuntimeCommand(command))
    return failWithReason(error, "Only registered CAD runtime commands may be bound");
  table.bindings_[key] = command;
  return true;
}

bool KeyBindingTable::bind(const std::filesystem::path& path, const std::string& key,
                           const std::string& command, std::string* error) {
  KeyBindingTable copy = *this;
  // The check comes before the save, so a refused pair never reaches the disk.
  if (!validate(copy, key, command, error) || !copy.save(path, error)) return false;
  *this = std::move(copy);
  return true;
}

bool KeyBindingTable::unbind(const std::filesystem::path& path, const std::string& key,
                             std::string* error) {
  KeyBindingTable copy = *this;
  // Leaving here for an unbound key avoids rewriting the file when nothing would change.
  if (copy.bindings_.erase(key) == 0) return failWithReason(error, "Key is not bound");
  if (!copy.save(path, error)) return false;
  *this = std::move(copy);
  return true;
}

std::vector<std::string> KeyBindingTable::listText() const {
  std::vector<std::string> lines = {
      "Custom shortcuts | unassigned slots do not override system keys",
      "KEYBIND <KEY> <COMMAND>    KEYUNBIND <KEY>", "KEYLIST    KEYRESET (restore defaults)"};
  // Walking the fixed list rather than the map shows unassigned keys too and keeps F4 before F12,
  // which byte order would reverse.
  for (const std::string_view key : kBindableKeys) {
    const std::string command = find(key);
    lines.push_back(std::string(key) + "    " + (command.empty() ? "(unassigned)" : command));
  }
  return lines;
}

std::string KeyBindingTable::find(std::string_view key) const {
  const auto found = bindings_.find(std::string(key));
  return found == bindings_.end() ? std::string() : found->second;
}

std::string formatKeyName(std::uint32_t virtualKey, bool ctrl, bool alt, bool shift) {
  if (isModifierKey(virtualKey)) return {};
  std::string name = baseKeyName(virtualKey);
  if (name.empty()) return {};
  // Each prefix goes to the front, so they are added in reverse: "0" becomes "ALT+0", then
  // "CTRL+ALT+0", the spelling kBindableKeys uses.
  if (shift) name.insert(0, "SHIFT+");
  if (alt) name.insert(0, "ALT+");
  if (ctrl) name.insert(0, "CTRL+");
  return name;
}

}  // namespace kv
