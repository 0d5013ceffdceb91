#include "lisp/library/lisp_source_inspection.h"

#include <algorithm>
#include <limits>
#include <span>

#include "core/hash/fnv1a.h"
#include "lisp/lisp_reader.h"

namespace kv {

namespace {

bool isLispSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view trimLispSpace(std::string_view text) {
  while (!text.empty() && isLispSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isLispSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

bool hasLetterDigitOrHighByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
  });
}

// The running state of one description: the kept lines and their byte total.
struct DescriptionBuilder {
  std::string text;
  std::size_t lines = 0;
  std::size_t total = 0;
  std::string previous;

  bool full() const {
    return lines >= kMaxLispDescriptionLines || total >= kMaxLispDescriptionBytes;
  }

  void offer(std::string_view candidate) {
    std::string_view cleaned = trimLispSpace(candidate);
    while (!cleaned.empty() && cleaned.front() == ';')
      cleaned.remove_prefix(1);
    cleaned = trimLispSpace(cleaned);
    if (!hasLetterDigitOrHighByte(cleaned) || cleaned == previous) return;
    if (lines >= kMaxLispDescriptionLines || total + cleaned.size() + 1 > kMaxLispDescriptionBytes)
      return;
    if (lines > 0) text.push_back('\n');
    text.append(cleaned);
    previous.assign(cleaned);
    total += cleaned.size() + 1;
    ++lines;
  }
};

}  // namespace

bool startsWithProtectedLispHeader(std::string_view text) {
  return text.starts_with(kProtectedLispHeader);
}

std::vector<std::string> extractLispCommandNames(std::string_view text) {
  std::vector<std::string> names;
  const std::size_t size = text.size();
  for (std::size_t open = text.find('('); open != std::string_view::npos;
       open = text.find('(', open + 1)) {
    std::size_t at = open + 1;
    while (at < size && isLispSpace(text[at]))
      ++at;
    if (size - at < 5) continue;
    bool isDefun = true;
    for (std::size_t k = 0; k < 5; ++k)
      if (upperAscii(text[at + k]) != "DEFUN"[k]) isDefun = false;
    if (!isDefun) continue;
    at += 5;
    if (at < size) {
      if (!isLispSpace(text[at])) continue;
      while (at < size && isLispSpace(text[at]))
        ++at;
    }
    if (size - at < 3 || upperAscii(text[at]) != 'C' || text[at + 1] != ':') continue;
    at += 2;
    std::size_t end = at;
    while (end < size && !isLispSpace(text[end]) && text[end] != '(' && text[end] != ')')
      ++end;
    if (end == at) continue;
    std::string name(text.substr(at, end - at));
    std::transform(name.begin(), name.end(), name.begin(), upperAscii);
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  return names;
}

std::string extractLispDescription(std::string_view text) {
  if (text.empty() || startsWithProtectedLispHeader(text)) return {};
  DescriptionBuilder description;
  bool inBlock = false;
  std::size_t start = 0;
  while (start < text.size() && !description.full()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = next;
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && isLispSpace(line.front()))
      line.remove_prefix(1);
    if (inBlock) {
      const std::size_t close = line.size() >= 2 ? line.find("|;") : std::string_view::npos;
      if (close != std::string_view::npos) {
        description.offer(line.substr(0, close));
        inBlock = false;
      } else {
        description.offer(line);
      }
      continue;
    }
    if (line.starts_with(";|")) {
      const std::string_view rest = line.substr(2);
      const std::size_t close = rest.size() >= 2 ? rest.find("|;") : std::string_view::npos;
      if (close != std::string_view::npos) {
        description.offer(rest.substr(0, close));
      } else {
        description.offer(rest);
        inBlock = true;
      }
      continue;
    }
    if (line.empty()) continue;
    if (line.front() != ';') break;
    description.offer(line);
  }
  return description.text;
}

std::string normalizeResourcePath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  std::string text(utf8.begin(), utf8.end());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::uint64_t lispScriptId(std::string_view key) {
  return fnv1a64Update(kFnv1a64DwgStart, std::as_bytes(std::span(key.data(), key.size())));
}

void inspectLispSource(std::string_view text, LispLibraryEntry& entry) {
  entry.commands = extractLispCommandNames(text);
  entry.description = extractLispDescription(text);
  entry.sizeBytes = text.size();
  if (startsWithProtectedLispHeader(text)) {
    entry.protectedLisp = true;
    entry.parsedOk = false;
    entry.formCount = 0;
    entry.problem = kProtectedLispProblem;
    return;
  }
  entry.protectedLisp = false;
  std::size_t forms = 0;
  entry.parsedOk = LispReader::readAll(text, &forms, &entry.problem);
  entry.formCount = static_cast<std::uint32_t>(
      std::min<std::size_t>(forms, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace kv
