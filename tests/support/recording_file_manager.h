// A file manager that records the ShowItems calls it is asked to make and answers as told;
// "available" false stands for a desktop without a file manager on its bus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/file_location.h"

namespace kv::test {

class RecordingFileManager final : public platform::FileManager {
 public:
  bool showItems(std::string_view fileUri, std::string* reason) override {
    shownItems.emplace_back(fileUri);
    if (!available && reason) *reason = "no file manager on the session bus";
    return available;
  }

  bool available = true;
  // The file URI of every ShowItems call, in order.
  std::vector<std::string> shownItems;
};

}  // namespace kv::test
