// The GTK host's Open chooser on a display (run under Xvfb by CTest), driven as a person would:
// it shows as a top-level "Open" window, Ctrl+L with a typed path and Return answer that path,
// and Esc answers nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "platform/ui/gtk/gtk_window_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

// After GoogleTest: Xlib defines macros (None, Bool) that its templates use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/x11_windows.h"

namespace kv::platform::ui {
namespace {

// How long the chooser may take to appear, paint or close before the test gives up on it.
constexpr auto kChooserWaitLimit = std::chrono::seconds(30);
// A painted chooser shows at least its background, text, frames and icons.
constexpr std::size_t kPaintedColours = 4;

class QuietProcedure final : public WindowProcedure {
 public:
  std::optional<std::int64_t> handleMessage(const WindowMessage&) override { return std::nullopt; }
  std::optional<std::int64_t> handleCommandLineMessage(const WindowMessage&) override {
    return std::nullopt;
  }
};

// The person at the keyboard: a connection of its own that finds the chooser, looks at it and
// types into it through XTEST, on a thread beside the chooser's loop.
class ChooserUser {
 public:
  ChooserUser() : display_(XOpenDisplay(nullptr)) {}
  ~ChooserUser() {
    if (display_) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  // Waits for the mapped "Open" window to be painted; a chooser that never comes (or never
  // goes, below) ends the test program, as the chooser's modal loop would otherwise wait for
  // ever.
  Window waitForPaintedChooser() {
    const auto deadline = std::chrono::steady_clock::now() + kChooserWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      const Window found = test::viewableTopLevelNamed(display_, "Open");
      if (found && coloursShown(found) >= kPaintedColours) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    giveUp("the Open chooser did not appear");
  }
  // Waits for the chooser's caller to have its answer.
  static void waitForAnswer(std::future<void>& answered) {
    if (answered.wait_for(kChooserWaitLimit) != std::future_status::ready)
      giveUp("the Open chooser did not close");
  }
  [[noreturn]] static void giveUp(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::_Exit(1);
  }
  // The number of different colours in the window's own pixels, sampled on a grid: what a
  // screenshot of it shows.
  std::size_t coloursShown(Window window, int* width = nullptr, int* height = nullptr) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return 0;
    if (width) *width = attributes.width;
    if (height) *height = attributes.height;
    XImage* image =
        XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < attributes.height; y += 4)
      for (int x = 0; x < attributes.width; x += 4)
        colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size();
  }
  void focus(Window window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  void key(KeySym symbol, bool shift = false, bool control = false) {
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (control) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Control_L), True, 0);
    if (shift) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), True, 0);
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    if (shift) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), False, 0);
    if (control) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Control_L), False, 0);
    XSync(display_, False);
  }
  // Printable ASCII, with Shift where the key's first level is another character.
  void type(const std::string& text) {
    for (const char c : text) {
      const KeySym symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
      const KeyCode code = XKeysymToKeycode(display_, symbol);
      key(symbol, XkbKeycodeToKeysym(display_, code, 0, 0) != symbol);
    }
  }

 private:
  Display* display_;
};

struct ChooserHost {
  ChooserHost() { created = host.create(procedure, "chooser test", 320, 200); }
  GtkWindowHost host;
  QuietProcedure procedure;
  bool created = false;
};

FileDialogRequest linRequest(const std::filesystem::path& folder) {
  FileDialogRequest request;
  request.title = "Open";
  request.filters = {{"AutoCAD Linetype Library (*.lin)", "*.lin"}, {"All Files", "*.*"}};
  request.defaultExtension = "lin";
  request.initialFolder = folder.string();
  return request;
}

TEST(GtkFileChooser, ShowsOpenAndAnswersTheTypedPath) {
  test::TempDir dir;
  const std::filesystem::path chosen = dir / "chosen.lin";
  test::writeFileBytes(chosen, "*X\nA,1\n");
  ChooserHost w;
  ASSERT_TRUE(w.created);
  ChooserUser user;
  ASSERT_TRUE(user.open());
  std::size_t colours = 0;
  int width = 0, height = 0;
  std::promise<void> answer;
  std::future<void> answered = answer.get_future();
  std::thread person([&] {
    const Window chooser = user.waitForPaintedChooser();
    colours = user.coloursShown(chooser, &width, &height);
    user.focus(chooser);
    user.key(XK_l, false, true);
    user.type(chosen.string());
    user.key(XK_Return);
    ChooserUser::waitForAnswer(answered);
  });
  const std::optional<FileChoice> choice = w.host.chooseFileToOpen(linRequest(dir.path()));
  answer.set_value();
  person.join();
  EXPECT_GE(width, 200);
  EXPECT_GE(height, 150);
  EXPECT_GE(colours, kPaintedColours);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->path, chosen.string());
}

TEST(GtkFileChooser, EscapeAnswersNothing) {
  test::TempDir dir;
  ChooserHost w;
  ASSERT_TRUE(w.created);
  ChooserUser user;
  ASSERT_TRUE(user.open());
  std::promise<void> answer;
  std::future<void> answered = answer.get_future();
  std::thread person([&] {
    user.focus(user.waitForPaintedChooser());
    user.key(XK_Escape);
    ChooserUser::waitForAnswer(answered);
  });
  const std::optional<FileChoice> choice = w.host.chooseFileToOpen(linRequest(dir.path()));
  answer.set_value();
  person.join();
  EXPECT_FALSE(choice.has_value());
}

}  // namespace
}  // namespace kv::platform::ui
