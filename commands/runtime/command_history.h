// The command words submitted on the window's command line, walked back and forth with Up and
// Down; the half-typed text comes back at the end of a walk. Kept in memory only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::ui {

inline constexpr std::size_t kCommandHistoryLimit = 64;
inline constexpr std::size_t kCommandHistoryWordBytes = 64;

class CommandHistory {
 public:
  // A single command word (letters, digits, '-', '_') that names an index command, directly or
  // through an alias.
  static bool accepts(std::string_view text);

  // Ends any walk; stores the upper-cased text when it is a history word other than the newest.
  void push(std::string_view text);
  // Up: one entry older, staying at the oldest; the first step keeps current as the draft.
  std::optional<std::string> previous(std::string_view current);
  // Down: one entry newer, then the draft, which ends the walk.
  std::optional<std::string> next();
  void reset();

  std::vector<std::string> entries;  // oldest first
  bool walking = false;
  std::size_t position = 0;
  std::string draft;
};

}  // namespace kv::ui
