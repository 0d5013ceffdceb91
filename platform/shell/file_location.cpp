/*
 * Asks the desktop's file manager over D-Bus to select a file, and falls back to opening its
 * folder. showFileInFolder turns the path into a URI, tries FileManager::showItems, and on failure
 * passes the parent folder's URI to the launcher. SessionFileManager opens its own connection for
 * each call and closes it before returning, so it keeps no state between calls.
 */
#include "platform/shell/file_location.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace kv::platform {
namespace {

// Serves both as the bus name to call and as the interface name.
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// Takes ownership of error and frees it even when the caller wants no reason; fallback is used
// when GIO supplied no error.
void takeReason(GError* error, const char* fallback, std::string* reason) {
  if (reason) *reason = error != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
}

// GIO would otherwise start a bus of its own through dbus-launch when none is announced; the
// program only talks to the bus the desktop session already runs.
std::string sessionBusAddress() {
  const char* announced = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (announced != nullptr && *announced != '\0') return announced;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return {};
  const std::string socketPath = std::string(runtime) + "/bus";
  struct stat info {};
  if (::lstat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
      info.st_uid != ::getuid())
    return {};
  // Characters with a special meaning in a D-Bus address must be escaped. With /run/user/1000 as
  // the runtime folder the result is unix:path=/run/user/1000/bus.
  gchar* escaped = g_dbus_address_escape_value(socketPath.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

class SessionFileManager final : public FileManager {
 public:
  bool showItems(std::string_view fileUri, std::string* reason) override {
    if (fileUri.empty() || fileUri.find('\0') != std::string_view::npos) {
      if (reason) *reason = "the address is empty or holds a NUL character";
      return false;
    }
    const std::string address = sessionBusAddress();
    if (address.empty()) {
      if (reason) *reason = "no session bus";
      return false;
    }
    GError* error = nullptr;
    // This connection is not the shared one that GIO hands out for the session bus, so closing it
    // below disturbs no other user of GIO.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus == nullptr) {
      takeReason(error, "cannot connect to the session bus", reason);
      return false;
    }
    const std::string uri(fileUri);
    // The ^as format reads a NULL-terminated array of C strings, hence the closing nullptr; the
    // empty string after it in the call is the start-up id.
    const gchar* uris[] = {uri.c_str(), nullptr};
    GVariant* answer =
        g_dbus_connection_call_sync(bus, kFileManagerName, kFileManagerPath, kFileManagerName,
                                    "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &error);
    const bool shown = answer != nullptr;
    if (answer != nullptr)
      g_variant_unref(answer);
    else
      takeReason(error, "the file manager did not answer", reason);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return shown;
  }
};

}  // namespace

std::unique_ptr<FileManager> makeSessionFileManager() {
  return std::make_unique<SessionFileManager>();
}

std::string fileUriOf(const std::filesystem::path& path) {
  if (path.empty() || path.native().find('\0') != std::string::npos) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return {};
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (uri == nullptr) return {};
  std::string text(uri);
  g_free(uri);
  return text;
}

bool showFileInFolder(const std::filesystem::path& file, FileManager& fileManager,
                      UriLauncher& launcher, std::string* reason) {
  const std::string fileUri = fileUriOf(file);
  if (fileUri.empty()) {
    if (reason) *reason = "the path cannot be written as a file URI";
    return false;
  }
  if (fileManager.showItems(fileUri, reason)) return true;
  std::error_code error;
  // The path is made absolute before its parent is taken, since the parent of a bare notes.txt
  // would be empty. If no folder URI results, the reason left by the file manager stands.
  const std::string folderUri = fileUriOf(std::filesystem::absolute(file, error).parent_path());
  if (folderUri.empty()) return false;
  return launcher.open(folderUri, reason);
}

}  // namespace kv::platform
