// Opening an address (a web page, a file URI) in the desktop's default application for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kv::platform {

class UriLauncher {
 public:
  virtual ~UriLauncher() = default;
  // True when a handler took the address; false, with the reason when asked, when none could be
  // found or started.
  virtual bool open(std::string_view uri, std::string* reason = nullptr) = 0;
};

// The desktop's launcher through GIO: the handler registered for the address's scheme.
std::unique_ptr<UriLauncher> makeDesktopUriLauncher();

}  // namespace kv::platform
