// Hex fields that may be empty, as the binder records write them: "-" for empty text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::kalvgit {

// "-" for empty text, else the lower-case hex of its bytes.
std::string encodeOptionalHex(std::string_view text);

// Exactly "-" gives present empty text; anything else goes through the strict hex decoder,
// whose absent result marks the field invalid.
std::optional<std::string> decodeOptionalHex(std::string_view text);

}  // namespace kv::kalvgit
