// JSON escaping and the UTF-8 and quoted forms of paths.
#include "dwg/import_text_helpers.h"

#include <cerrno>
#include <system_error>

#include "core/encoding/utf8.h"

namespace kv {

std::string jsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Working byte by byte keeps UTF-8 intact, because the five escaped characters are ASCII and
  // never occur inside a multibyte sequence. The text a"b becomes a\"b, one byte longer.
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string quotePathArgument(const std::filesystem::path& path) {
  // Conversion comes first, so the search for a quote or NUL runs on the same UTF-8 bytes that are
  // returned.
  std::string text = pathToUtf8(path);
  if (text.find('"') != std::string::npos || text.find('\0') != std::string::npos)
    throw std::system_error(EINVAL, std::generic_category(), "path cannot be quoted");
  return '"' + text + '"';
}

}  // namespace kv
