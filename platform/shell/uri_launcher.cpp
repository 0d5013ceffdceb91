#include "platform/shell/uri_launcher.h"

#include <gio/gio.h>

namespace kv::platform {
namespace {

class GioUriLauncher final : public UriLauncher {
 public:
  bool open(std::string_view uri, std::string* reason) override {
    // GIO reads a C string; an embedded NUL would open a different address than was asked.
    if (uri.empty() || uri.find('\0') != std::string_view::npos) {
      if (reason) *reason = "the address is empty or holds a NUL character";
      return false;
    }
    const std::string address(uri);
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
    if (launched) return true;
    if (reason) *reason = error != nullptr ? error->message : "no handler for the address";
    if (error != nullptr) g_error_free(error);
    return false;
  }
};

}  // namespace

std::unique_ptr<UriLauncher> makeDesktopUriLauncher() {
  return std::make_unique<GioUriLauncher>();
}

}  // namespace kv::platform
