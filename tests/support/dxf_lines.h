// DXF text written as "code value" lines, one group a line, for tests that spell out a drawing.
#pragma once

#include <string>
#include <vector>

namespace kv::test {

// The groups as DXF text, each code and value on a line of its own, then EOF.
inline std::string dxfFromLines(const std::vector<std::string>& groups) {
  std::string text;
  for (const std::string& group : groups) {
    const std::size_t space = group.find(' ');
    text += group.substr(0, space) + "\n" + group.substr(space + 1) + "\n";
  }
  return text + "0\nEOF\n";
}

}  // namespace kv::test
