// The GTK clipboard on a display (run under Xvfb by CTest): a text put there is what another X
// client reads from the CLIPBOARD selection.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/clipboard.h"
#include "platform/ui/gtk/gtk_window_host.h"

// After GoogleTest: Xlib defines macros (None, Bool) that its templates use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kv::platform::ui {
namespace {

constexpr std::uint32_t kPollTimer = 1;
constexpr std::uint32_t kSafetyTimer = 2;

class TimerProcedure final : public WindowProcedure {
 public:
  std::optional<std::int64_t> handleMessage(const WindowMessage& message) override {
    if (message.id == kWmTimer && onTimer) onTimer(static_cast<std::uint32_t>(message.wParam));
    return std::nullopt;
  }
  std::optional<std::int64_t> handleCommandLineMessage(const WindowMessage&) override {
    return std::nullopt;
  }
  std::function<void(std::uint32_t)> onTimer;
};

// Another X client that asks the selection's owner for its text as UTF-8, the way a text
// editor pastes.
class PastingClient {
 public:
  PastingClient() : display_(XOpenDisplay(nullptr)) {
    if (display_)
      window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  }
  ~PastingClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  // Runs the host's loop (whose GTK code answers the request) until the text arrives.
  std::optional<std::string> paste(GtkWindowHost& host, TimerProcedure& procedure) {
    const Atom property = XInternAtom(display_, "KV_TEST_PASTE", False);
    XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False),
                      XInternAtom(display_, "UTF8_STRING", False), property, window_, CurrentTime);
    XFlush(display_);
    std::optional<std::string> text;
    procedure.onTimer = [&](std::uint32_t id) {
      XEvent event;
      if (id == kPollTimer && XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
        if (event.xselection.property == property) text = readProperty(property);
        host.quit(0);
      }
      if (id == kSafetyTimer) host.quit(1);
    };
    host.setTimer(kPollTimer, 5);
    host.setTimer(kSafetyTimer, 20000);
    host.runMessageLoop();
    host.killTimer(kPollTimer);
    host.killTimer(kSafetyTimer);
    return text;
  }

 private:
  std::string readProperty(Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window_, property, 0, 1 << 16, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) == Success &&
        data != nullptr && format == 8)
      text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return text;
  }

  Display* display_;
  Window window_ = 0;
};

TEST(GtkTextClipboard, AnotherClientPastesTheTextAndInvalidUtf8LeavesItAlone) {
  GtkWindowHost host;
  TimerProcedure procedure;
  ASSERT_TRUE(host.create(procedure, "clipboard test", 200, 100));
  PastingClient client;
  ASSERT_TRUE(client.open());

  const auto clipboard = makeGtkTextClipboard();
  const std::string path = "/home/kim/drawings/\xed\x98\x84\xec\x9e\xa5 plan.kvbin";
  ASSERT_TRUE(clipboard->setText(path));
  EXPECT_EQ(client.paste(host, procedure), path);

  EXPECT_FALSE(clipboard->setText("/drawings/\xff.kvbin"));
  EXPECT_FALSE(clipboard->setText(std::string("/drawings/a\0b.kvbin", 19)));
  EXPECT_EQ(client.paste(host, procedure), path);
}

}  // namespace
}  // namespace kv::platform::ui
