// The names the DXF export writes as BLOCK names and attribute tags.
#pragma once

#include <string_view>

namespace kv {

// 1 to 255 bytes, no control byte, no DEL and none of " , / ; < = > ? \ |. Bytes of 0x80 and
// above, blanks, colons, asterisks and backquotes pass.
bool isValidDxfName(std::string_view name);

}  // namespace kv
