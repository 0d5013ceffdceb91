// Strict UTF-8 validation, the one test that every reader of outside text applies.
#pragma once

#include <string_view>

namespace kv {

// Well-formed UTF-8 only: no overlong forms, surrogates, values above U+10FFFF or truncation.
bool isValidUtf8(std::string_view text);

}  // namespace kv
