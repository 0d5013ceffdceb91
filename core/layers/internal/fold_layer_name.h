// The folded form under which layer names are compared: ASCII a to z become A to Z, every other
// byte stays as it is, whatever the process locale.
#pragma once

#include <string>
#include <string_view>

namespace kv::layer_names {

inline std::string foldLayerName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

}  // namespace kv::layer_names
