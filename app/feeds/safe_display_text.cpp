#include "app/feeds/safe_display_text.h"

#include "core/encoding/utf8.h"

namespace kv::ui_common {

bool isSafeDisplayText(std::string_view text, std::size_t maxBytes) {
  if (text.empty() || text.size() > maxBytes) return false;
  // Well-formed UTF-8 rules out overlong forms, surrogates, values above U+10FFFF and cut
  // sequences; what remains is the single-byte range.
  if (!isValidUtf8(text)) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) continue;
    if (byte == '\t' || byte == '\n') continue;
    if (byte < 0x20 || byte == 0x7F || byte == '<' || byte == '>') return false;
  }
  return true;
}

}  // namespace kv::ui_common
