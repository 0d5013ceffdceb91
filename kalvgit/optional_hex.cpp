// The "-" or hex form of optional text fields.
#include "kalvgit/optional_hex.h"

#include "core/hash/hex.h"

namespace kv::kalvgit {

std::string encodeOptionalHex(std::string_view text) {
  if (text.empty()) return "-";
  return hexEncodeLower(text);
}

std::optional<std::string> decodeOptionalHex(std::string_view text) {
  if (text == "-") return std::string();
  return decodeHex(text);
}

}  // namespace kv::kalvgit
