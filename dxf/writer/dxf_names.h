// The names the DXF export writes as BLOCK names and attribute tags, and the checks and forms of
// its text values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// DXF names longer than this are refused by the programs that read them.
inline constexpr std::size_t kMaxDxfNameBytes = 255;

// 1 to 255 bytes, no control byte, no DEL and none of " , / ; < = > ? \ |. Bytes of 0x80 and
// above, blanks, colons, asterisks and backquotes pass.
bool isValidDxfName(std::string_view name);
// A CR or LF would end a group value early and corrupt the group stream.
bool hasDxfLineBreak(std::string_view text);
// A text with each line feed written as the paragraph code "\P", which the DXF import reads back
// as a line feed in every text kind, its carriage returns dropped, and its other control
// characters and carets written as caret pairs ("^I" a tab, "^ " a caret).
std::string dxfTextValue(std::string_view text);

}  // namespace kv
