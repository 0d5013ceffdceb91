// Strict conversion between Windows code pages and UTF-8: a byte or character that has no exact
// counterpart is an error, never a replacement or a look-alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::platform {

// True when the converter knows the Windows code page (437, 850, 866, 874, 932, 936, 949, 950,
// 1250 to 1258; 65001 is UTF-8 and needs no converter).
bool isConvertibleCodePage(std::uint32_t codePage);

// Decodes bytes of the code page into UTF-8. False, with out untouched, when the code page is
// unknown or any byte sequence is invalid or incomplete in it.
bool decodeCodePage(std::string_view bytes, std::uint32_t codePage, std::string& out);

// Encodes UTF-8 text into the code page. False, with out untouched, when the text is not valid
// UTF-8 or holds a character the code page cannot represent exactly.
bool encodeCodePage(std::string_view utf8, std::uint32_t codePage, std::string& out);

}  // namespace kv::platform
