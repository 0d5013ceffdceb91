// Membership of a command name in one of the runtime's fixed lists of names.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace kv {

// Names are compared exactly; the lists hold canonical upper-case names.
inline bool isOneOf(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace kv
