// The font file text of a STYLE record and the STYLE name generated for it.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// "ttf:" references keep the file part before '|'; paths are cut to file names, a big font
// after a comma included. Throws "invalid CAD font filename" for CR or LF and the TrueType
// refusal for a "ttf:" reference without a file name.
std::string dxfStyleFontFile(std::string_view fontReference);
// The text after the last slash or backslash.
std::string fontFileBaseName(std::string_view path);
// "Standard" for no font, else "KV_FONT_" + the font file's bytes in upper-case hexadecimal,
// so every font file has exactly one name and no two share one.
std::string dxfStyleNameForFont(std::string_view fontFile);

}  // namespace kv
