// A real drag and drop under Xvfb: the test support's drag source program drags a file onto the
// GTK host's window, which delivers it as WM_DROPFILES with the file's URI list.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/process/child_process.h"
#include "platform/ui/gtk/gtk_window_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

// After GoogleTest: Xlib defines macros (None, Bool) that its templates use as names.
#include <X11/Xlib.h>

#include "tests/support/x11_windows.h"

namespace kv::platform::ui {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kMapPoll = 1;
constexpr std::uint32_t kSafetyTimer = 2;
constexpr const char* kTitle = "drop test";

// The window's top-left corner on the screen, once the window is viewable.
std::optional<PixelPoint> viewableWindowOrigin(Display* display) {
  const Window window = test::viewableTopLevelNamed(display, kTitle);
  if (window == 0) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return PixelPoint{x, y};
}

class DropProcedure final : public WindowProcedure {
 public:
  std::optional<std::int64_t> handleMessage(const WindowMessage& message) override {
    if (message.id == kWmTimer && onTimer) onTimer(static_cast<std::uint32_t>(message.wParam));
    if (message.id == kWmDropFiles && message.droppedUriList) {
      dropped = *message.droppedUriList;
      if (onDrop) onDrop();
    }
    return std::nullopt;
  }
  std::optional<std::int64_t> handleCommandLineMessage(const WindowMessage&) override {
    return std::nullopt;
  }
  std::function<void(std::uint32_t)> onTimer;
  std::function<void()> onDrop;
  std::optional<std::string> dropped;
};

TEST(DragSourceProgram, DropsItsFileOnTheWindowAsAUriList) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  GtkWindowHost host;
  DropProcedure procedure;
  ASSERT_TRUE(host.create(procedure, kTitle, 320, 200));
  host.acceptDrops(true);
  host.setTimer(kSafetyTimer, 30000);

  std::optional<PixelPoint> origin;
  procedure.onTimer = [&](std::uint32_t id) {
    if (id == kMapPoll && (origin = viewableWindowOrigin(display))) host.quit(0);
    if (id == kSafetyTimer) host.quit(1);
  };
  host.show();
  host.setTimer(kMapPoll, 5);
  ASSERT_EQ(host.runMessageLoop(), 0);
  host.killTimer(kMapPoll);

  test::TempDir folder;
  const std::filesystem::path drawing = folder / "c plan.kvbin";
  test::writeFileBytes(drawing, "drawing");
  ChildProcess source;
  ASSERT_TRUE(source.start({KV_TEST_DRAG_SOURCE, std::to_string(origin->x + 160),
                            std::to_string(origin->y + 100), drawing.string()}));
  procedure.onDrop = [&] { host.quit(0); };
  EXPECT_EQ(host.runMessageLoop(), 0);
  EXPECT_EQ(procedure.dropped, "file://" + folder.path().string() + "/c%20plan.kvbin\r\n");

  // The source hears that the drop was taken once the loop has answered its last messages.
  std::string said;
  procedure.onDrop = nullptr;
  procedure.onTimer = [&](std::uint32_t id) {
    char buffer[64];
    std::size_t got = 0;
    if (id == kMapPoll &&
        source.readAvailable(buffer, sizeof(buffer), 10ms, got) == PipeReadResult::Ok)
      said.append(buffer, got);
    if (said.find('\n') != std::string::npos || id == kSafetyTimer) host.quit(0);
  };
  host.setTimer(kMapPoll, 5);
  host.runMessageLoop();
  EXPECT_EQ(said, "dropped\n");
  EXPECT_EQ(source.stop(10s), 0);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace kv::platform::ui
