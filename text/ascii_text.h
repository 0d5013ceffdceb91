// ASCII-only case folding for names that are compared without regard to case (file extensions,
// SVG element, unit and colour names). Bytes of 128 and above are parts of UTF-8 sequences and
// stay as they are, so the result is never a different text to a reader that knows the encoding.
#pragma once

#include <string>

namespace kv {

// Lower-cases the letters A to Z and leaves every other byte; the argument's buffer becomes the
// result, so callers that pass a temporary pay for no copy.
std::string toLowerAscii(std::string text);

}  // namespace kv
