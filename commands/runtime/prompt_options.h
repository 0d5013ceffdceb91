// The options a running command offers in its prompt ("[Undo/Close]") and the Tab cycle that
// puts them on the command line one at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr std::size_t kMaxPromptOptionListBytes = 160;
inline constexpr std::size_t kMaxPromptOptionBytes = 32;
// The layer prompt's sixteen options are the longest list a command offers.
inline constexpr std::size_t kMaxPromptOptions = 16;

// The options of the first bracket list, as written, without repeats; empty when the prompt has
// none, the list is malformed or offers a default (CURRENT, ENTER or SPACE) instead of choices.
std::vector<std::string> parsePromptOptions(std::string_view prompt);

}  // namespace kv

namespace kv::ui {

class PromptOptionCycle {
 public:
  // Tab: the next option of the prompt; nothing when it offers none or the line holds text the
  // cycle did not put there.
  std::optional<std::string> next(std::string_view prompt, std::string_view line);
  void reset();

  std::string prompt;
  std::string offered;
  std::size_t position = 0;
};

}  // namespace kv::ui
