/*
 * Turns a font reference into the file text a STYLE record holds, and that text into the record's
 * name. The table writer cuts the reference first and encodes the result, so references that
 * differ only in folder or in TrueType family share one STYLE.
 */
#include "dxf/writer/dxf_style_fonts.h"

#include <stdexcept>

#include "dxf/writer/dxf_names.h"

namespace kv {

std::string fontFileBaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string dxfStyleFontFile(std::string_view fontReference) {
  if (hasDxfLineBreak(fontReference)) throw std::runtime_error("invalid CAD font filename");
  std::string_view text = fontReference;
  if (text.starts_with("ttf:")) {
    text.remove_prefix(4);
    // Without a '|' the find gives npos and the whole rest stays; "ttf:arial.ttf|Arial" gives
    // "arial.ttf".
    text = text.substr(0, text.find('|'));
    if (text.empty()) {
      throw std::runtime_error(
          "TrueType DWG STYLE has family but no authoritative font filename; refusing lossy DXF "
          "export");
    }
  }
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return fontFileBaseName(text);
  // Both halves lose their folder separately: "a/txt.shx,b/big.shx" becomes "txt.shx,big.shx".
  return fontFileBaseName(text.substr(0, comma)) + "," + fontFileBaseName(text.substr(comma + 1));
}

std::string dxfStyleNameForFont(std::string_view fontFile) {
  if (fontFile.empty()) return "Standard";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name = "KV_FONT_";
  name.reserve(name.size() + 2 * fontFile.size());
  for (const char c : fontFile) {
    const auto byte = static_cast<unsigned char>(c);
    // High half first, two digits a byte: 'a' (0x61) adds "61".
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xF];
  }
  return name;
}

}  // namespace kv
