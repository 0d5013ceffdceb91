// Showing a file in its folder: ShowItems reaches a file manager on a private session bus, and
// without one the folder is opened through the launcher.
#include "platform/shell/file_location.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/child_process.h"
#include "tests/support/recording_file_manager.h"
#include "tests/support/recording_uri_launcher.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

using namespace std::chrono_literals;

// A dbus-daemon of the test's own, listening in a private folder.
class PrivateSessionBus {
 public:
  // Starts the daemon and waits until it has printed its address. A failed start leaves address_
  // empty, so a test must check address() before it goes on.
  explicit PrivateSessionBus(const std::filesystem::path& folder) {
    // --print-address=1 sends the chosen address to descriptor 1, where the loop below reads it.
    // --nofork keeps the daemon in the process started here, so the stop in the destructor reaches
    // it.
    const std::vector<std::string> argv = {
        "/usr/bin/dbus-daemon", "--config-file=" KV_TEST_BUS_CONFIG,    "--nofork", "--nosyslog",
        "--print-address=1",    "--address=unix:dir=" + folder.string()};
    if (!daemon_.start(argv)) return;
    char buffer[512];
    // The line may arrive in pieces, so they are gathered until its newline shows that the address
    // is complete. The 10 seconds are passed to each read, not to the whole wait.
    while (address_.find('\n') == std::string::npos) {
      std::size_t got = 0;
      if (daemon_.readAvailable(buffer, sizeof(buffer), 10s, got) != PipeReadResult::Ok) return;
      address_.append(buffer, got);
    }
    address_.erase(address_.find('\n'));
  }
  ~PrivateSessionBus() { daemon_.stop(0ms); }

  const std::string& address() const { return address_; }

 private:
  ChildProcess daemon_;
  std::string address_;
};

// GDBus matches incoming calls against this description, so its argument types have to agree with
// the "(as&s)" that onCall unpacks. serve registers the first and only interface in it.
constexpr const char* kFileManagerInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A file manager on its own thread and bus connection that records the URIs it is shown.
class FakeFileManagerService {
 public:
  // Returns only after serve has reported through the promise, so the name is already owned, or
  // known to be unavailable, when a test asks registered().
  explicit FakeFileManagerService(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::promise<bool> ready;
    std::future<bool> registered = ready.get_future();
    thread_ = std::thread([this, address, &ready] { serve(address, ready); });
    registered_ = registered.get();
  }
  // Quitting the loop lets serve go on to its teardown. The join has to come before the unrefs,
  // because serve still uses loop_ and pops context_ as its last step.
  ~FakeFileManagerService() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  bool registered() const { return registered_; }
  // Hands out a copy made under the lock, since onCall may append from the service thread.
  std::vector<std::string> shownUris() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  // Runs on the service thread and records the URIs before it replies, so a caller that has its
  // answer finds them in shownUris().
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakeFileManagerService*>(data);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const gchar* startupId = nullptr;
      // "as" yields an iterator that has to be freed below, while "&s" only borrows the string
      // from parameters, which must not be freed.
      g_variant_get(parameters, "(as&s)", &uris, &startupId);
      const gchar* uri = nullptr;
      std::lock_guard lock(self->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri))
        self->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    // ShowItems has no out arguments, so the reply is empty. It must still be sent, or a waiting
    // caller would sit until its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Body of the service thread. It connects, registers the object, requests the name, reports the
  // outcome and then serves calls until the destructor quits the loop.
  void serve(const std::string& address, std::promise<bool>& ready) {
    // GDBus delivers calls to the context that is the thread default at registration. Without this
    // push they would go to the global default context, which loop_ does not run.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = bus != nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
    guint object = 0;
    // The object is registered before the name is requested, so a call that arrives as soon as the
    // name is owned already finds it.
    if (ok)
      object =
          g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                            node->interfaces[0], &vtable, this, nullptr, nullptr);
    GVariant* owned =
        ok ? g_dbus_connection_call_sync(
                 bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                 G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)
           : nullptr;
    guint32 reply = 0;
    // Without a connection or an answer, owned is null and reply stays 0, which counts as not
    // registered.
    if (owned) {
      g_variant_get(owned, "(u)", &reply);
      g_variant_unref(owned);
    }
    // Set on failure too, since the constructor blocks on it. The loop then runs in either case,
    // so the destructor has one way to end the thread.
    ready.set_value(ok && object != 0 && reply == 1);  // 1: now the primary owner
    g_main_loop_run(loop_);
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  // Written only by the constructing thread, from the future's result, so it needs no lock.
  bool registered_ = false;
  // Guards shown_, which the service thread fills and the test thread copies.
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

TEST(FileUri, IsAbsoluteAndEscapesWhatAUriCannotHoldAsIs) {
  // A bare # would begin a fragment and a bare % an escape, so they become %23 and %25, and the
  // space becomes %20.
  EXPECT_EQ(fileUriOf("/drawings/a b#1%.kvbin"), "file:///drawings/a%20b%231%25.kvbin");
  // Escaping works on UTF-8 bytes: the one Hangul syllable ED 95 9C turns into three escapes.
  EXPECT_EQ(fileUriOf("/drawings/\xed\x95\x9c.kvbin"), "file:///drawings/%ED%95%9C.kvbin");
  const std::string relative = fileUriOf("a.kvbin");
  EXPECT_EQ(relative, "file://" + (std::filesystem::current_path() / "a.kvbin").string());
  EXPECT_EQ(fileUriOf(""), "");
  // The explicit length of 19 keeps the embedded NUL and what follows it. Built from the bare
  // literal, the string would end after "/drawings/a".
  EXPECT_EQ(fileUriOf(std::string("/drawings/a\0b.kvbin", 19)), "");
}

TEST(ShowFileInFolder, AskedTheFileManagerNeverOpensTheFolder) {
  test::RecordingFileManager fileManager;
  test::RecordingUriLauncher launcher;
  EXPECT_TRUE(showFileInFolder("/drawings/site plan.kvbin", fileManager, launcher));
  EXPECT_EQ(fileManager.shownItems, std::vector<std::string>{"file:///drawings/site%20plan.kvbin"});
  EXPECT_TRUE(launcher.opened.empty());
}

TEST(ShowFileInFolder, WithoutAFileManagerOpensTheFolderAndFailsWhenThatFailsToo) {
  test::RecordingFileManager fileManager;
  fileManager.available = false;
  test::RecordingUriLauncher launcher;
  EXPECT_TRUE(showFileInFolder("/drawings/site plan.kvbin", fileManager, launcher));
  // The fallback drops the file name and opens the parent, so the file itself is never handed to
  // the launcher.
  EXPECT_EQ(launcher.opened, std::vector<std::string>{"file:///drawings"});

  launcher.succeeds = false;
  std::string reason;
  EXPECT_FALSE(showFileInFolder("/drawings/site plan.kvbin", fileManager, launcher, &reason));
  EXPECT_EQ(reason, "no handler");
}

TEST(SessionFileManager, CallsShowItemsOnTheSessionBusWithTheFileUri) {
  test::TempDir folder;
  PrivateSessionBus bus(folder.path());
  ASSERT_FALSE(bus.address().empty());
  const test::ScopedVariable announced("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  // Declared after the bus so that it is destroyed first and closes its connection while the
  // daemon still runs.
  FakeFileManagerService service(bus.address());
  ASSERT_TRUE(service.registered());

  test::RecordingUriLauncher launcher;
  const auto fileManager = makeSessionFileManager();
  std::string reason;
  EXPECT_TRUE(showFileInFolder("/drawings/a.kvbin", *fileManager, launcher, &reason)) << reason;
  EXPECT_EQ(service.shownUris(), std::vector<std::string>{"file:///drawings/a.kvbin"});
  EXPECT_TRUE(launcher.opened.empty());
}

TEST(SessionFileManager, ABusWithoutAFileManagerFallsBackToTheFolder) {
  test::TempDir folder;
  PrivateSessionBus bus(folder.path());
  ASSERT_FALSE(bus.address().empty());
  const test::ScopedVariable announced("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

  const auto fileManager = makeSessionFileManager();
  std::string reason;
  EXPECT_FALSE(fileManager->showItems("file:///drawings/a.kvbin", &reason));
  // The reason has to name the absent service, which tells this case apart from having no bus at
  // all.
  EXPECT_NE(reason.find("org.freedesktop.FileManager1"), std::string::npos) << reason;
  test::RecordingUriLauncher launcher;
  EXPECT_TRUE(showFileInFolder("/drawings/a.kvbin", *fileManager, launcher));
  EXPECT_EQ(launcher.opened, std::vector<std::string>{"file:///drawings"});
}

TEST(SessionFileManager, NeverStartsABusWhenNoneIsAnnounced) {
  test::TempDir runtime;
  const test::ScopedVariable noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
  // GIO also looks for a bus socket in XDG_RUNTIME_DIR when no address is set, so an empty folder
  // takes that route away as well.
  const test::ScopedVariable emptyRuntime("XDG_RUNTIME_DIR", runtime.path().c_str());
  std::string reason;
  EXPECT_FALSE(makeSessionFileManager()->showItems("file:///drawings/a.kvbin", &reason));
  EXPECT_EQ(reason, "no session bus");
}

}  // namespace
}  // namespace kv::platform
