// Showing a file selected in its folder: the desktop file manager's ShowItems call over the
// session bus, else the folder opened in its default application. Never a shell string.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell/uri_launcher.h"

namespace kv::platform {

// The file manager's bus interface (org.freedesktop.FileManager1), reduced to the one call the
// program makes.
class FileManager {
 public:
  virtual ~FileManager() = default;
  // ShowItems with one file URI and an empty start-up id. False, with the reason when asked,
  // when there is no session bus, no file manager answers or the call times out.
  virtual bool showItems(std::string_view fileUri, std::string* reason = nullptr) = 0;
};

// How long the file manager may take to answer ShowItems, starting it included.
inline constexpr int kShowItemsTimeoutMs = 10000;

// The file manager on the session bus named by DBUS_SESSION_BUS_ADDRESS, else by the socket
// "$XDG_RUNTIME_DIR/bus". Never starts a bus of its own.
std::unique_ptr<FileManager> makeSessionFileManager();

// The "file://" URI of a path made absolute, its bytes percent-escaped where a URI needs it;
// empty for an empty path or one holding a NUL byte.
std::string fileUriOf(const std::filesystem::path& path);

// Shows the file selected in its folder through the file manager; without one, opens the
// folder's URI through the launcher. False, with the last reason, when neither worked.
bool showFileInFolder(const std::filesystem::path& file, FileManager& fileManager,
                      UriLauncher& launcher, std::string* reason = nullptr);

}  // namespace kv::platform
