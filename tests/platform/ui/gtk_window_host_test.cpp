// The GTK window host on a display (run under Xvfb by CTest): posted messages, timers and the
// command-line entry as the window code relies on them.
#include "platform/ui/gtk/gtk_window_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/virtual_keys.h"

// After GoogleTest: Xlib defines macros (None, Bool) that its templates use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/x11_windows.h"

namespace kv::platform::ui {
namespace {

// Ends a loop that would otherwise wait for ever when a message never comes.
constexpr std::uint32_t kSafetyTimer = 1;
constexpr std::uint32_t kSafetyPeriodMs = 20000;
constexpr int kSafetyExit = 99;

class ScriptedProcedure final : public WindowProcedure {
 public:
  std::optional<std::int64_t> handleMessage(const WindowMessage& message) override {
    received.push_back(message);
    threads.push_back(std::this_thread::get_id());
    return onMessage ? onMessage(message) : std::nullopt;
  }
  std::optional<std::int64_t> handleCommandLineMessage(const WindowMessage& message) override {
    commandLineReceived.push_back(message);
    return onMessage ? onMessage(message) : std::nullopt;
  }

  std::function<std::optional<std::int64_t>(const WindowMessage&)> onMessage;
  std::vector<WindowMessage> received;
  std::vector<WindowMessage> commandLineReceived;
  std::vector<std::thread::id> threads;
};

struct HostWithWindow {
  HostWithWindow() {
    created = host.create(procedure, "host test", 320, 200);
    host.setTimer(kSafetyTimer, kSafetyPeriodMs);
  }
  std::vector<std::uint32_t> idsOf(std::uint32_t first, std::uint32_t last) const {
    std::vector<std::uint32_t> ids;
    for (const WindowMessage& m : procedure.received)
      if (m.id >= first && m.id <= last) ids.push_back(m.id);
    return ids;
  }
  GtkWindowHost host;
  ScriptedProcedure procedure;
  bool created = false;
};

TEST(GtkWindowHost, MessagesPostedFromAnotherThreadArriveInOrderOnTheUiThread) {
  HostWithWindow w;
  ASSERT_TRUE(w.created);
  constexpr std::uint32_t kCount = 200;
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if (m.id == kWmApp + kCount || (m.id == kWmTimer && m.wParam == kSafetyTimer))
      w.host.quit(m.id == kWmTimer ? kSafetyExit : 0);
    return 0;
  };
  std::thread worker([&] {
    for (std::uint32_t i = 1; i <= kCount; ++i)
      w.host.post(kWmApp + i);
  });
  const int exitCode = w.host.runMessageLoop();
  worker.join();
  ASSERT_EQ(exitCode, 0);
  std::vector<std::uint32_t> expected;
  for (std::uint32_t i = 1; i <= kCount; ++i)
    expected.push_back(kWmApp + i);
  EXPECT_EQ(w.idsOf(kWmApp + 1, kWmApp + kCount), expected);
  for (std::thread::id id : w.procedure.threads)
    EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(GtkWindowHost, TimersTickWithTheirIdAndStopWhenKilled) {
  HostWithWindow w;
  ASSERT_TRUE(w.created);
  int fastTicks = 0;
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if (m.id != kWmTimer) return std::nullopt;
    if (m.wParam == 7 && ++fastTicks == 3) {
      w.host.killTimer(7);
      w.host.setTimer(8, 60);  // long enough for a second source of timer 7 to show itself
    }
    if (m.wParam == 8) w.host.quit(0);
    if (m.wParam == kSafetyTimer) w.host.quit(kSafetyExit);
    return 0;
  };
  // Setting a running timer again restarts it rather than adding a second one.
  w.host.setTimer(7, 5);
  w.host.setTimer(7, 5);
  ASSERT_EQ(w.host.runMessageLoop(), 0);
  EXPECT_EQ(fastTicks, 3);
}

TEST(GtkWindowHost, CommandLineTakesFocusTextAndReportsChanges) {
  HostWithWindow w;
  ASSERT_TRUE(w.created);
  w.host.show();
  EXPECT_EQ(w.host.dpi(), 96u);
  w.host.setCommandLineText("LI");
  w.host.focusCommandLine();
  EXPECT_TRUE(w.host.commandLineHasFocus());
  w.host.replaceCommandLineSelection("NE");
  EXPECT_EQ(w.host.commandLineText(), "LINE");
  bool sawChange = false;
  for (const WindowMessage& m : w.procedure.received)
    sawChange = sawChange || (m.id == kWmCommand && m.lParam == kCommandLineId &&
                              (m.wParam >> 16) == kEnChange && (m.wParam & 0xFFFF) == 2100);
  EXPECT_TRUE(sawChange);
}

TEST(GtkWindowHost, DestroySendsDestroyOnceAndEndsTheWindow) {
  HostWithWindow w;
  ASSERT_TRUE(w.created);
  w.host.destroy();
  w.host.destroy();
  EXPECT_EQ(w.idsOf(kWmDestroy, kWmDestroy).size(), 1u);
  EXPECT_EQ(w.host.commandLineText(), "");
  EXPECT_FALSE(w.host.commandLineHasFocus());
}

// Shows the window and runs the loop until its canvas has painted once; false when it never did.
bool showUntilPainted(HostWithWindow& w) {
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if (m.id == kWmPaint) w.host.quit(0);
    if (m.id == kWmTimer && m.wParam == kSafetyTimer) w.host.quit(kSafetyExit);
    return std::nullopt;
  };
  w.host.show();
  const bool painted = w.host.runMessageLoop() == 0;
  w.procedure.onMessage = nullptr;
  return painted;
}

TEST(GtkWindowHost, RepaintNowPaintsBeforeItReturnsWithoutTheLoop) {
  HostWithWindow w;
  ASSERT_TRUE(w.created);
  ASSERT_TRUE(showUntilPainted(w));
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    const std::size_t paints = w.idsOf(kWmPaint, kWmPaint).size();
    w.host.invalidate();
    w.host.repaintNow();
    EXPECT_EQ(w.idsOf(kWmPaint, kWmPaint).size(), paints + 1);
  }
}

TEST(GtkWindowHost, MouseCaptureIsHeldUntilReleased) {
  HostWithWindow w;
  ASSERT_TRUE(w.created);
  w.host.captureMouse();  // not shown yet: nothing to capture with
  EXPECT_FALSE(w.host.hasMouseCapture());
  ASSERT_TRUE(showUntilPainted(w));
  w.host.captureMouse();
  EXPECT_TRUE(w.host.hasMouseCapture());
  w.host.releaseMouse();
  EXPECT_FALSE(w.host.hasMouseCapture());
  w.host.releaseMouse();
  w.host.captureMouse();
  w.host.destroy();  // the window takes its capture with it
  EXPECT_FALSE(w.host.hasMouseCapture());
}

// The test's own connection to the display, through which it finds the window and types and
// clicks into it as a keyboard and a mouse would (XTEST).
class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {}
  ~Keyboard() {
    if (display_) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  // The mapped top-level window of that name, 0 while there is none.
  Window viewableWindow(const std::string& name) {
    return test::viewableTopLevelNamed(display_, name);
  }
  void focus(Window window) { XSetInputFocus(display_, window, RevertToParent, CurrentTime); }
  void key(KeySym symbol, bool press) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), press, CurrentTime);
  }
  void flush() { XSync(display_, False); }
  // Moves the pointer to a point of the window, in its pixels.
  void pointTo(Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY,
                          &child);
    XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
  }
  // Buttons 4 and 5 are the wheel's notches up and down.
  void click(unsigned button) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
  }
  // The server repeats a held key after `delayMs`, then every `intervalMs`.
  void setAutoRepeat(unsigned delayMs, unsigned intervalMs) {
    XAutoRepeatOn(display_);
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delayMs, intervalMs);
  }

 private:
  Display* display_;
};

constexpr std::uint32_t kMapPoll = 2;

// A shown window and the test's own keyboard, for tests that type into the window.
class GtkWindowHostKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(w.created);
    ASSERT_TRUE(showAndWaitForMap());
    w.procedure.received.clear();
    keyboard.focus(window);
  }

  // Runs the loop until the window is on screen, checking every few milliseconds.
  bool showAndWaitForMap() {
    w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
      if (m.id == kWmTimer && m.wParam == kMapPoll &&
          (window = keyboard.viewableWindow("host test")))
        w.host.quit(0);
      if (m.id == kWmTimer && m.wParam == kSafetyTimer) w.host.quit(kSafetyExit);
      return std::nullopt;
    };
    w.host.show();
    w.host.setTimer(kMapPoll, 5);
    const bool mapped = w.host.runMessageLoop() == 0;
    w.host.killTimer(kMapPoll);
    return mapped;
  }

  Keyboard keyboard;
  HostWithWindow w;
  Window window = 0;
};

std::vector<std::uint32_t> keyTrace(const std::vector<WindowMessage>& messages) {
  std::vector<std::uint32_t> trace;
  for (const WindowMessage& m : messages)
    if (m.id == kWmKeyDown || m.id == kWmKeyUp || m.id == kWmChar) trace.push_back(m.id);
  return trace;
}

TEST_F(GtkWindowHostKeys, ReachTheWindowAsKeyMessagesWithRepeatsAndTabStaysWithTheWindow) {
  int pressesOfA = 0;
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    // The server repeats the held key; once the repeat has arrived the key is let go.
    if (m.id == kWmKeyDown && m.wParam == 'A' && ++pressesOfA == 2) {
      keyboard.key(XK_a, false);
      keyboard.flush();
    }
    if ((m.id == kWmKeyUp && m.wParam == 'A') || (m.id == kWmTimer && m.wParam == kSafetyTimer))
      w.host.quit(m.id == kWmTimer ? kSafetyExit : 0);
    return std::nullopt;
  };
  keyboard.setAutoRepeat(20, 1000);
  keyboard.key(XK_Shift_L, true);
  keyboard.key(XK_Tab, true);
  keyboard.key(XK_Tab, false);
  keyboard.key(XK_Shift_L, false);
  keyboard.key(XK_a, true);
  keyboard.flush();
  ASSERT_EQ(w.host.runMessageLoop(), 0);

  std::vector<WindowMessage> keys;
  for (const WindowMessage& m : w.procedure.received)
    if (m.id == kWmKeyDown || m.id == kWmKeyUp || (m.id == kWmChar && m.wParam >= 0x20))
      keys.push_back(m);
  ASSERT_EQ(keys.size(), 9u) << "key messages: " << keys.size();
  EXPECT_EQ(keys[0].id, kWmKeyDown);
  EXPECT_EQ(keys[0].wParam, 0x10u);
  EXPECT_EQ(keys[1].id, kWmKeyDown);
  EXPECT_EQ(keys[1].wParam, 0x09u);
  EXPECT_EQ(keys[1].modifiers, kModifierShift);
  EXPECT_EQ(keys[2].id, kWmKeyUp);
  EXPECT_EQ(keys[2].wParam, 0x09u);
  EXPECT_EQ(keys[3].id, kWmKeyUp);
  EXPECT_EQ(keys[3].wParam, 0x10u);
  EXPECT_EQ(keys[4].id, kWmKeyDown);
  EXPECT_EQ(keys[4].wParam, std::uint64_t{'A'});
  EXPECT_EQ(keys[4].lParam & (1 << 30), 0);
  EXPECT_EQ(keys[5].id, kWmChar);
  EXPECT_EQ(keys[5].wParam, std::uint64_t{'a'});
  EXPECT_EQ(keys[6].id, kWmKeyDown);
  EXPECT_NE(keys[6].lParam & (1 << 30), 0);
  EXPECT_EQ(keys[7].id, kWmChar);
  EXPECT_EQ(keys[8].id, kWmKeyUp);
  // Shift+Tab went to the window, not to GTK's focus chain.
  EXPECT_FALSE(w.host.commandLineHasFocus());
}

TEST_F(GtkWindowHostKeys, InTheCommandLineGoToItsProcedureFirstThenEditTheText) {
  w.host.focusCommandLine();
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if (m.id == kWmCommand || (m.id == kWmTimer && m.wParam == kSafetyTimer))
      w.host.quit(m.id == kWmTimer ? kSafetyExit : 0);
    return std::nullopt;
  };
  keyboard.key(XK_Up, true);  // taken from GTK, which would move the focus
  keyboard.key(XK_Up, false);
  keyboard.key(XK_b, true);
  keyboard.key(XK_b, false);
  keyboard.flush();
  ASSERT_EQ(w.host.runMessageLoop(), 0);
  EXPECT_EQ(w.host.commandLineText(), "b");
  EXPECT_TRUE(w.host.commandLineHasFocus());
  EXPECT_EQ(keyTrace(w.procedure.commandLineReceived),
            (std::vector<std::uint32_t>{kWmKeyDown, kWmKeyUp, kWmKeyDown, kWmChar}));
  EXPECT_TRUE(keyTrace(w.procedure.received).empty());
}

TEST_F(GtkWindowHostKeys, AClaimedKeysCharacterStillReachesTheCommandLineButIsNotTyped) {
  w.host.focusCommandLine();
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if (m.id == kWmKeyDown && m.wParam == kVkSpace) return 0;  // as Space submits a line
    if (m.id == kWmCommand || (m.id == kWmTimer && m.wParam == kSafetyTimer))
      w.host.quit(m.id == kWmTimer ? kSafetyExit : 0);
    return std::nullopt;
  };
  keyboard.key(XK_space, true);
  keyboard.key(XK_space, false);
  keyboard.key(XK_b, true);
  keyboard.key(XK_b, false);
  keyboard.flush();
  ASSERT_EQ(w.host.runMessageLoop(), 0);
  EXPECT_EQ(w.host.commandLineText(), "b");
  std::vector<WindowMessage> characters;
  for (const WindowMessage& m : w.procedure.commandLineReceived)
    if (m.id == kWmChar) characters.push_back(m);
  ASSERT_EQ(characters.size(), 2u);
  EXPECT_EQ(characters[0].wParam, std::uint64_t{' '});
  EXPECT_EQ(characters[1].wParam, std::uint64_t{'b'});
}

TEST_F(GtkWindowHostKeys, LeavingTheCommandLineTellsItsProcedure) {
  w.host.focusCommandLine();
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if (m.id == kWmKillFocus || (m.id == kWmTimer && m.wParam == kSafetyTimer))
      w.host.quit(m.id == kWmTimer ? kSafetyExit : 0);
    return std::nullopt;
  };
  // Shift+Tab is the window's, so the focus is moved away by hand: to no window at all.
  keyboard.focus(PointerRoot);
  keyboard.flush();
  ASSERT_EQ(w.host.runMessageLoop(), 0);
  EXPECT_EQ(w.procedure.commandLineReceived.back().id, kWmKillFocus);
}

TEST_F(GtkWindowHostKeys, MouseReachesTheWindowAsMouseMessagesInClientPixels) {
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if (m.id == kWmSetCursor) {
      w.host.setCursor(PointerShape::kResizeWestEast);
      return 1;
    }
    if ((m.id == kWmMouseWheel && wheelDelta(m.wParam) < 0) ||
        (m.id == kWmTimer && m.wParam == kSafetyTimer))
      w.host.quit(m.id == kWmTimer ? kSafetyExit : 0);
    return std::nullopt;
  };
  keyboard.pointTo(window, 40, 50);
  keyboard.flush();
  keyboard.click(1);
  keyboard.click(1);  // the second press at once is a double click
  keyboard.click(2);
  keyboard.click(3);
  keyboard.click(4);
  keyboard.click(5);
  keyboard.flush();
  ASSERT_EQ(w.host.runMessageLoop(), 0);

  std::vector<WindowMessage> mouse;
  for (const WindowMessage& m : w.procedure.received)
    if (m.id == kWmSetCursor || (m.id >= kWmMouseMove && m.id <= kWmMouseWheel)) mouse.push_back(m);
  std::vector<std::uint32_t> ids;
  for (const WindowMessage& m : mouse)
    ids.push_back(m.id);
  const std::vector<std::uint32_t> expected{
      kWmSetCursor,     kWmMouseMove,  kWmLButtonDown, kWmLButtonUp, kWmLButtonDown,
      kWmLButtonDblClk, kWmLButtonUp,  kWmMButtonDown, kWmMButtonUp, kWmRButtonDown,
      kWmRButtonUp,     kWmMouseWheel, kWmMouseWheel};
  ASSERT_EQ(ids, expected);
  EXPECT_EQ(mouse[0].lParam, kHitClient);
  for (std::size_t i = 1; i < mouse.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pointX(mouse[i].lParam), 40);
    EXPECT_EQ(pointY(mouse[i].lParam), 50);
  }
  EXPECT_EQ(wheelDelta(mouse[11].wParam), kWheelNotch);
  EXPECT_EQ(wheelDelta(mouse[12].wParam), -kWheelNotch);
  EXPECT_EQ(w.host.pointerPosition(), (PixelPoint{40, 50}));
}

TEST_F(GtkWindowHostKeys, FocusLeavingTheWindowDeactivatesTheApplication) {
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if ((m.id == kWmActivateApp && m.wParam == 0) || (m.id == kWmTimer && m.wParam == kSafetyTimer))
      w.host.quit(m.id == kWmTimer ? kSafetyExit : 0);
    return std::nullopt;
  };
  keyboard.focus(PointerRoot);
  keyboard.flush();
  EXPECT_EQ(w.host.runMessageLoop(), 0);
}

// A key press as the procedure received it.
struct Press {
  std::uint32_t id;
  std::uint64_t key;
  std::uint32_t modifiers;
  friend bool operator==(const Press&, const Press&) = default;
};

// The drafting keys: F10 stays with the window (no menu bar takes it), Alt+digit arrives as a
// system key with its digit, and the plus and minus keys of the keypad and the main keyboard
// have codes of their own.
TEST_F(GtkWindowHostKeys, FunctionAltAndPlusMinusKeysArriveWithTheirCodes) {
  w.host.focusCommandLine();
  w.procedure.onMessage = [&](const WindowMessage& m) -> std::optional<std::int64_t> {
    if ((m.id == kWmKeyUp && m.wParam == 'Z') || (m.id == kWmTimer && m.wParam == kSafetyTimer))
      w.host.quit(m.id == kWmTimer ? kSafetyExit : 0);
    return std::nullopt;
  };
  const auto tap = [&](KeySym symbol) {
    keyboard.key(symbol, true);
    keyboard.key(symbol, false);
  };
  tap(XK_F10);
  keyboard.key(XK_Alt_L, true);
  tap(XK_1);
  keyboard.key(XK_Alt_L, false);
  tap(XK_KP_Add);
  tap(XK_KP_Subtract);
  keyboard.key(XK_Shift_L, true);
  tap(XK_equal);
  keyboard.key(XK_Shift_L, false);
  tap(XK_minus);
  tap(XK_z);
  keyboard.flush();
  ASSERT_EQ(w.host.runMessageLoop(), 0);

  std::vector<Press> presses;
  for (const WindowMessage& m : w.procedure.commandLineReceived)
    if ((m.id == kWmKeyDown || m.id == kWmSysKeyDown) && m.wParam != kVkShift &&
        m.wParam != kVkMenu)
      presses.push_back({m.id, m.wParam, m.modifiers});
  const std::vector<Press> expected = {
      {kWmSysKeyDown, kVkF10, 0},
      {kWmSysKeyDown, '1', kModifierAlt},
      {kWmKeyDown, kVkAdd, 0},
      {kWmKeyDown, kVkSubtract, 0},
      {kWmKeyDown, kVkOemPlus, kModifierShift},
      {kWmKeyDown, kVkOemMinus, 0},
      {kWmKeyDown, 'Z', 0},
  };
  EXPECT_EQ(presses, expected);
  EXPECT_TRUE(w.host.commandLineHasFocus());
}

TEST_F(GtkWindowHostKeys, ThePointerPositionIsInPixelsOfTheClientArea) {
  // The second point lies below the 320 by 200 window.
  for (const auto& [x, y] : {std::pair{30, 40}, {310, 250}}) {
    keyboard.pointTo(window, x, y);
    keyboard.flush();
    EXPECT_EQ(w.host.pointerPosition(), (PixelPoint{x, y}));
  }
  w.host.destroy();
  EXPECT_FALSE(w.host.pointerPosition());
}

}  // namespace
}  // namespace kv::platform::ui
