// The failure answer of the plot-style file readers and writers: the reason for the caller, and
// false.
#pragma once

#include <string>
#include <string_view>

namespace kv {

inline bool failPlotFile(std::string* reason, std::string_view text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace kv
