// ASCII-only upper-casing of DXF names: letters a-z change, every other byte stays.
#pragma once

#include <string>
#include <string_view>

namespace kv::dxf_internal {

inline char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline void upperAsciiInPlace(std::string& text) {
  for (char& c : text)
    c = upperAscii(c);
}

// True when the upper-cased value equals the keyword, which is given in upper case.
inline bool equalsKeyword(std::string_view value, std::string_view upperKeyword) {
  if (value.size() != upperKeyword.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i)
    if (upperAscii(value[i]) != upperKeyword[i]) return false;
  return true;
}

}  // namespace kv::dxf_internal
