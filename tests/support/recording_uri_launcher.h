// A launcher that records the addresses it is asked to open and answers as told.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/uri_launcher.h"

namespace kv::test {

class RecordingUriLauncher final : public platform::UriLauncher {
 public:
  bool open(std::string_view uri, std::string* reason) override {
    opened.emplace_back(uri);
    if (!succeeds && reason) *reason = "no handler";
    return succeeds;
  }

  bool succeeds = true;
  std::vector<std::string> opened;
};

}  // namespace kv::test
