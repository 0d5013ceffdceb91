// How attribute tags compare: without regard to the case of ASCII letters, so that "Name" and
// "NAME" tag one attribute. Of a block's attribute definitions whose tags compare equal, the
// first is the definition; the DXF and the DWG imports both match by this rule.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "core/text/ascii_upper.h"

namespace kv {

// The form tags are compared in, for keying a lookup.
inline std::string attributeTagKey(std::string_view tag) {
  return asciiUpperCopy(tag);
}

inline bool sameAttributeTag(std::string_view a, std::string_view b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace kv
