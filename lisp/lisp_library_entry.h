// One LISP script of the library folder as the library scan finds it: its identity, file,
// the C: commands it defines, the key that runs the first of them, its leading comments and
// what reading it showed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

struct LispLibraryEntry {
  std::uint64_t id = 0;  // the same across rescans and in the state files
  std::filesystem::path path;
  std::string name;                   // UTF-8 file name, "/" as separator
  std::vector<std::string> commands;  // upper-case, in order of first definition
  std::string shortcut;               // key name; empty when none
  std::string description;            // the leading comment lines joined by LF (UTF-8 or CP949)
  std::uint64_t sizeBytes = 0;
  std::uint32_t formCount = 0;  // saturates
  bool parsedOk = false;        // the whole file reads as LISP forms
  bool protectedLisp = false;   // a protected LISP binary, never read further
  bool active = false;          // switched on by the user
  std::string problem;          // the reader's error, or the protected-file text
};

}  // namespace kv
