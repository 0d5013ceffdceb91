/*
 * Turns the text of a file drop into local paths. The list is cut into lines, each entry is
 * checked for scheme and host, and its path part is then percent-decoded and tested as UTF-8. An
 * entry failing any step is dropped without affecting the others.
 */
#include "core/path/dropped_file_uris.h"

#include <optional>

#include "core/encoding/utf8.h"
#include "core/text/ascii_upper.h"

namespace kv {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and is not decoded again.
std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A raw "?" or "#" starts a query or fragment, which no file drop carries.
    if (c == '?' || c == '#') return std::nullopt;
    // A NUL, raw or escaped, would cut the name short wherever it is handed on as a C string.
    if (c == '\0') return std::nullopt;
    if (c != '%') {
      out += c;
      continue;
    }
    // An escape needs three characters including the "%", so a text ending in "%4" is refused.
    if (text.size() - i < 3) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') return std::nullopt;
    out += decoded;
    i += 2;
  }
  return out;
}

std::optional<std::string> localPathOf(std::string_view uri) {
  constexpr std::string_view kScheme = "FILE://";
  if (uri.size() < kScheme.size() || asciiUpperCopy(uri.substr(0, kScheme.size())) != kScheme)
    return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && asciiUpperCopy(host) != "LOCALHOST") return std::nullopt;
  // Decoding starts at the slash, which keeps the path absolute, and comes after the host is split
  // off, so an escaped "%2F" cannot shift that boundary.
  std::optional<std::string> path = percentDecode(rest.substr(slash));
  // Checked after decoding because one character may be spread over several escapes, as in
  // "%C3%A9".
  if (!path || !isValidUtf8(*path)) return std::nullopt;
  const std::size_t units = utf16UnitCount(*path);
  if (units < 1 || units > kMaxDroppedNameUnits) return std::nullopt;
  return path;
}

}  // namespace

std::vector<std::string> parseDroppedFileUris(std::string_view uriList) {
  std::vector<std::string> paths;
  std::size_t entries = 0;
  while (!uriList.empty() && entries < kMaxDroppedUris) {
    const std::size_t end = uriList.find('\n');
    std::string_view line = uriList.substr(0, end);
    uriList = end == std::string_view::npos ? std::string_view() : uriList.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Counted before the entry is examined, so refused entries use up the limit too, while
    // comments and blank lines do not.
    ++entries;
    if (std::optional<std::string> path = localPathOf(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace kv
