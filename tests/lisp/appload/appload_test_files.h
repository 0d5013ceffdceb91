// Small resource files for the APPLOAD tests: font headers with a chosen table count, a
// one-linetype LIN file, LISP sources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"

namespace kv::test {

// A TrueType header ("\0\1\0\0", then the big-endian table count) padded to 64 bytes.
inline std::string trueTypeBytes(std::uint16_t tables) {
  std::string bytes("\0\1\0\0", 4);
  bytes.push_back(static_cast<char>(tables >> 8));
  bytes.push_back(static_cast<char>(tables & 0xFF));
  bytes.resize(64, '\0');
  return bytes;
}

inline constexpr char kOneLinetypeLin[] = "*APPLOAD_TEST_DASH,Dashes __ __ __\nA,10,-5\n";
inline constexpr char kBoxLisp[] =
    "; Draws a box\n(defun c:appbox () (command \"LINE\" \"0,0\" \"1,1\" \"\"))\n";

inline void writeResource(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  writeFileBytes(path, bytes);
}

}  // namespace kv::test
