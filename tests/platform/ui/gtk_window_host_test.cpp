// The GTK window host on a display (run under Xvfb by CTest): posted messages, timers and the
// command-line entry as the window code relies on them.
#include "platform/ui/gtk/gtk_window_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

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
  std::optional<std::int64_t> handleCommandLineMessage(const WindowMessage&) override {
    return std::nullopt;
  }

  std::function<std::optional<std::int64_t>(const WindowMessage&)> onMessage;
  std::vector<WindowMessage> received;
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

}  // namespace
}  // namespace kv::platform::ui
