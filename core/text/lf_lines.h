// Walking a text line by line, the way plain-text file formats split it: at LF, with the last
// line allowed to end without one.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kv {

class LfLines {
 public:
  explicit LfLines(std::string_view text) : text_(text) {}

  // The next line without its LF; none once the text is used up (a final LF starts no line).
  // *endedByLf tells whether an LF closed the line.
  std::optional<std::string_view> next(bool* endedByLf = nullptr) {
    if (position_ >= text_.size()) return std::nullopt;
    const std::size_t end = text_.find('\n', position_);
    const bool closed = end != std::string_view::npos;
    const std::string_view line =
        text_.substr(position_, closed ? end - position_ : std::string_view::npos);
    position_ = closed ? end + 1 : text_.size();
    if (endedByLf) *endedByLf = closed;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace kv
