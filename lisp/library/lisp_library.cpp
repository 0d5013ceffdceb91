#include "lisp/library/lisp_library.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "core/io/replacing_file_write.h"
#include "platform/fs/bounded_file_read.h"

namespace kv {

namespace {

void setLispStateError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The id field read the way strtoull reads base 16: leading blanks, an optional "0x" and
// trailing characters are accepted. A sign is refused: strtoull would wrap "-1" onto an id.
bool parseLispStateId(std::string_view field, std::uint64_t* id) {
  while (!field.empty() &&
         (field.front() == ' ' || (field.front() >= '\t' && field.front() <= '\r')))
    field.remove_prefix(1);
  if (field.size() > 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
    const char c = field[2];
    const bool hexDigit =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hexDigit) field.remove_prefix(2);
  }
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *id, 16);
  return ec == std::errc() && end != field.data();
}

}  // namespace

const LispLibraryEntry* LispLibrary::findById(std::uint64_t id) const {
  for (const LispLibraryEntry& entry : entries)
    if (entry.id == id) return &entry;
  return nullptr;
}

LispLibraryEntry* LispLibrary::findById(std::uint64_t id) {
  for (LispLibraryEntry& entry : entries)
    if (entry.id == id) return &entry;
  return nullptr;
}

bool LispLibrary::setActive(std::uint64_t id, bool on) {
  LispLibraryEntry* entry = findById(id);
  if (!entry) return false;
  entry->active = on;
  return true;
}

const LispLibraryEntry* LispLibrary::findActiveByShortcut(std::string_view key) const {
  if (key.empty()) return nullptr;
  for (const LispLibraryEntry& entry : entries)
    if (entry.active && entry.shortcut == key) return &entry;
  return nullptr;
}

std::string LispLibrary::stateText() const {
  std::string text(kLispStateHeader);
  text.push_back('\n');
  for (const LispLibraryEntry& entry : entries) {
    char id[16];
    const auto [end, ec] = std::to_chars(id, id + sizeof id, entry.id, 16);
    text.append(static_cast<std::size_t>(16 - (end - id)), '0');
    text.append(id, end);
    text.push_back('\t');
    text.push_back(entry.active ? '1' : '0');
    text.push_back('\t');
    text.append(entry.shortcut);
    text.push_back('\n');
  }
  return text;
}

bool LispLibrary::saveState(const std::filesystem::path& path, std::string* error) const {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      setLispStateError(error, "cannot create LISP state directory: " + ec.message());
      return false;
    }
  }
  std::string reason;
  switch (writeFileReplacing(path, stateText(), ".tmp", ReplacedFileAccess::kUmask, &reason)) {
    case ReplacingWriteResult::kWritten:
      if (error) error->clear();
      return true;
    case ReplacingWriteResult::kCannotCreate:
      setLispStateError(error, "cannot open LISP state for write");
      return false;
    case ReplacingWriteResult::kWriteFailed:
      setLispStateError(error, "failed while writing LISP state");
      return false;
    case ReplacingWriteResult::kMoveFailed:
      break;
  }
  setLispStateError(error, "cannot commit LISP state: " + reason);
  return false;
}

bool LispLibrary::loadState(const std::filesystem::path& path, std::string* error) {
  std::string bytes;
  const platform::BoundedReadResult read =
      platform::readRegularFileNoFollow(path, kMaxLispStateFileBytes, &bytes);
  if (read == platform::BoundedReadResult::kTooLarge) {
    setLispStateError(error, "unsupported LISP state file");
    return false;
  }
  // A missing file is a first run; a link, folder or unreadable file is no state file either.
  if (read != platform::BoundedReadResult::kRead) {
    if (error) error->clear();
    return true;
  }
  return applyStateText(bytes, error);
}

bool LispLibrary::applyStateText(std::string_view text, std::string* error) {
  const std::size_t firstEnd = text.find('\n');
  const std::string_view first = text.substr(0, firstEnd);
  if (text.empty() || first != kLispStateHeader) {
    setLispStateError(error, "unsupported LISP state file");
    return false;
  }
  std::size_t start = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) continue;
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    std::uint64_t id = 0;
    if (!parseLispStateId(line.substr(0, tab1), &id)) continue;
    LispLibraryEntry* entry = findById(id);
    if (!entry) continue;
    entry->active =
        line.substr(tab1 + 1, tab2 - tab1 - 1) == "1" && entry->parsedOk && !entry->protectedLisp;
    entry->shortcut.assign(line.substr(tab2 + 1));
  }
  if (error) error->clear();
  return true;
}

}  // namespace kv
