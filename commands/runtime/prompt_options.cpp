/*
 * Reads the choices out of a prompt's first bracket list and hands them out one per Tab press.
 * Parsing is all or nothing: a single unsuitable piece discards the whole list. The cycle parses
 * the prompt again on each call and keeps just the prompt text, the option last offered and the
 * index of the next one.
 */
#include "commands/runtime/prompt_options.h"

#include <algorithm>

#include "core/text/ascii_upper.h"

namespace kv {
namespace {

bool isOptionByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '?' ||
         c == '_';
}

bool isValidOption(std::string_view piece) {
  return !piece.empty() && piece.size() <= kMaxPromptOptionBytes &&
         std::all_of(piece.begin(), piece.end(), isOptionByte);
}

}  // namespace

std::vector<std::string> parsePromptOptions(std::string_view prompt) {
  const std::size_t open = prompt.find('[');
  if (open == std::string_view::npos || open + 1 >= prompt.size()) return {};
  const std::size_t close = prompt.find(']', open + 1);
  if (close == std::string_view::npos) return {};
  const std::string_view list = prompt.substr(open + 1, close - open - 1);
  if (list.empty() || list.size() > kMaxPromptOptionListBytes) return {};
  if (list.find('=') != std::string_view::npos) return {};

  std::vector<std::string> options;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = list.find('/', start);
    const std::string_view piece = list.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Empty pieces fail as well, so "[A//B]" and "[A/]" offer nothing.
    if (!isValidOption(piece)) return {};
    const std::string upper = asciiUpperCopy(piece);
    if (upper == "CURRENT" || upper == "ENTER" || upper == "SPACE") return {};
    // Compared with the options as written: "[UNDO/undo]" offers UNDO once.
    if (std::find(options.begin(), options.end(), upper) == options.end())
      options.emplace_back(piece);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Counted after repeats are dropped, so a repeated option does not use up the limit.
  if (options.size() > kMaxPromptOptions) return {};
  return options;
}

}  // namespace kv

namespace kv::ui {

std::optional<std::string> PromptOptionCycle::next(std::string_view promptText,
                                                   std::string_view line) {
  // A new prompt must reset the index, which could otherwise lie past the end of a shorter list.
  if (promptText != prompt) {
    prompt = promptText;
    offered.clear();
    position = 0;
  }
  const std::vector<std::string> options = parsePromptOptions(prompt);
  if (options.empty()) return std::nullopt;
  if (!line.empty() && line != offered) return std::nullopt;
  // Clearing the command line starts the cycle again at the first option.
  if (line.empty()) {
    offered.clear();
    position = 0;
  }
  offered = options[position];
  // The index wraps: "[Undo/Close]" gives Undo, Close and then Undo again.
  position = (position + 1) % options.size();
  return offered;
}

void PromptOptionCycle::reset() {
  prompt.clear();
  offered.clear();
  position = 0;
}

}  // namespace kv::ui
