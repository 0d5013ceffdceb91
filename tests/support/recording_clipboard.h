// A clipboard that records the texts put on it and answers as told; "available" false stands
// for a desktop whose clipboard cannot be reached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/clipboard.h"

namespace kv::test {

class RecordingClipboard final : public platform::ui::TextClipboard {
 public:
  bool setText(std::string_view text) override {
    if (!available) return false;
    texts.emplace_back(text);
    return true;
  }

  bool available = true;
  // Every text put on the clipboard, the current one last.
  std::vector<std::string> texts;
};

}  // namespace kv::test
