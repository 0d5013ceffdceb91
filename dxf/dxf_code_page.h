// The code page named by a DXF file's $DWGCODEPAGE and exact conversion of its text to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// The Windows code page of a $DWGCODEPAGE value ("ANSI_1252", "DOS850", "CP1251", "UTF-8"),
// matched exactly as stored; 0 when the value names no supported code page.
std::uint32_t codePageForDwgCodePage(std::string_view value);

// Converts one value's bytes from the code page into UTF-8 in out (emptied first, left empty on
// failure). Code pages 0 and 65001 only validate UTF-8. Only conversions that reproduce the
// input byte for byte when encoded back are accepted; nothing is ever replaced.
bool transcodeToUtf8(std::string_view bytes, std::uint32_t codePage, std::string& out);

}  // namespace kv
