// The desktop clipboard as the window code uses it: plain text put there for other programs.
#pragma once

#include <memory>
#include <string_view>

namespace kv::platform::ui {

class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  // Replaces the clipboard's contents with the text (UTF-8). False when the clipboard cannot be
  // reached or the text is not valid UTF-8; the clipboard is then left as it was.
  virtual bool setText(std::string_view text) = 0;
};

// The toolkit's CLIPBOARD selection. A text put there outlives the program: when the object
// goes away (at exit), the text is handed to the desktop's clipboard manager, where one runs.
std::unique_ptr<TextClipboard> makeGtkTextClipboard();

}  // namespace kv::platform::ui
