// The watchdog rules on a simulated clock, and the classes of a child's end.
#include "dwg/convert/bridge_supervision.h"

#include <gtest/gtest.h>

#include <ctime>

#include <signal.h>
#include <unistd.h>

namespace kv {
namespace {

// A child that never ends by itself, seen through hooks whose clock moves by each wait. The
// script decides, per poll, whether the heartbeat is rewritten, its phase and the CPU time.
struct SimulatedChild {
  std::uint64_t now = 0;
  std::uint64_t stamp = 0;
  bool heartbeatExists = false;
  std::string phase = "startup";
  std::uint64_t cpu = 0;
  std::uint64_t endAtNs = ~0ull;
  bool stopped = false;
  int callbacks = 0;
  std::function<void(SimulatedChild&)> eachPoll = [](SimulatedChild&) {};

  BridgeSupervisionHooks hooks() {
    BridgeSupervisionHooks h;
    h.nowNanos = [this] { return now; };
    h.heartbeatStamp = [this]() -> std::optional<std::uint64_t> {
      if (!heartbeatExists) return std::nullopt;
      return stamp;
    };
    h.readHeartbeat = [this] {
      BridgeHeartbeatSnapshot snapshot;
      snapshot.phase = phase;
      return snapshot;
    };
    h.cpuTime = [this] { return cpu; };
    h.wait = [this](std::chrono::milliseconds limit) {
      now += static_cast<std::uint64_t>(limit.count()) * 1'000'000ull;
      if (now >= endAtNs) return platform::RestrictedWait::Ended;
      eachPoll(*this);
      return platform::RestrictedWait::Running;
    };
    h.stop = [this] { stopped = true; };
    return h;
  }

  BridgeSupervisionEnd run(std::uint32_t timeoutMs) {
    return superviseBridgeChild(hooks(), timeoutMs,
                                [this](const BridgeHeartbeatSnapshot&, double) { ++callbacks; });
  }
  double seconds() const { return static_cast<double>(now) / 1e9; }
};

TEST(BridgeSupervision, WithoutAHeartbeatTheWatchdogStopsAfterTheTimeOut) {
  SimulatedChild child;
  EXPECT_EQ(child.run(60000), BridgeSupervisionEnd::Stopped);
  EXPECT_TRUE(child.stopped);
  EXPECT_NEAR(child.seconds(), 60.0, 0.5);
}

TEST(BridgeSupervision, ZeroAndAllOnesNeverStopARun) {
  for (std::uint32_t timeout : {0u, 0xFFFFFFFFu}) {
    SimulatedChild child;
    child.endAtNs = 7200ull * 1'000'000'000ull;
    EXPECT_EQ(child.run(timeout), BridgeSupervisionEnd::Ended);
    EXPECT_FALSE(child.stopped);
  }
}

TEST(BridgeSupervision, ATouchedHeartbeatWithoutPhaseOrCpuProgressStallsAfterTheStallLimit) {
  struct Case {
    std::uint32_t timeoutMs;
    double stopSeconds;
  };
  for (const Case c : {Case{60000, 600.0}, Case{300000, 1500.0}}) {
    SCOPED_TRACE(c.timeoutMs);
    SimulatedChild child;
    child.heartbeatExists = true;
    child.eachPoll = [](SimulatedChild& s) { s.stamp = s.now; };
    EXPECT_EQ(child.run(c.timeoutMs), BridgeSupervisionEnd::Stopped);
    EXPECT_NEAR(child.seconds(), c.stopSeconds, 1.0);
    // Callbacks come on changes, at most every 0.9 s: one per second here.
    EXPECT_NEAR(child.callbacks, c.stopSeconds, 2.0);
  }
}

TEST(BridgeSupervision, CpuUseAndNewPhasesCountAsProgress) {
  SimulatedChild busy;
  busy.heartbeatExists = true;
  busy.endAtNs = 3000ull * 1'000'000'000ull;
  busy.eachPoll = [](SimulatedChild& s) {
    s.stamp = s.now;
    s.cpu += 2'000'000;  // 0.2 s per poll
  };
  EXPECT_EQ(busy.run(60000), BridgeSupervisionEnd::Ended);

  SimulatedChild phases;
  phases.heartbeatExists = true;
  phases.endAtNs = 3000ull * 1'000'000'000ull;
  phases.eachPoll = [](SimulatedChild& s) {
    s.stamp = s.now;
    s.phase = "phase-" + std::to_string(s.now / 100'000'000'000ull);
  };
  EXPECT_EQ(phases.run(60000), BridgeSupervisionEnd::Ended);

  // A heartbeat that stops changing is stale after the time-out, whatever the CPU does.
  SimulatedChild silent;
  silent.heartbeatExists = true;
  silent.eachPoll = [](SimulatedChild& s) { s.cpu += 2'000'000; };
  EXPECT_EQ(silent.run(5000), BridgeSupervisionEnd::Stopped);
  EXPECT_NEAR(silent.seconds(), 5.0, 0.6);
}

TEST(BridgeSupervision, CpuTimeOfAProcessGrowsWithItsWork) {
  const std::uint64_t before = processCpuTime(::getpid());
  // Spin on this process's own CPU clock, not the wall clock: on a loaded machine 50 ms of wall
  // time may hold no CPU time at all for us.
  volatile std::uint64_t sink = 0;
  const std::clock_t until = std::clock() + CLOCKS_PER_SEC / 20;
  while (std::clock() < until)
    sink = sink + 1;
  EXPECT_GT(processCpuTime(::getpid()), before);
  EXPECT_EQ(processCpuTime(-5), 0u);
}

TEST(BridgeSupervision, ExitClasses) {
  struct Case {
    BridgeChildExit exit;
    std::string tag;
  };
  const Case cases[] = {
      {{0, 0, false}, ""},
      {{57005, 0, true}, "DEBUG_TIMEOUT"},
      {{150, 0, false},
       "DOTNET_RUNTIME_MISSING (exit 150): DWG bridge runtime is incomplete. Reinstall Node.js "
       "20 and the bridge packages (npm ci)."},
      {{151, 0, false}, "STATUS_NO_MEMORY"},
      {{137, SIGKILL, false}, "STATUS_NO_MEMORY"},
      {{152, 0, false}, "CLR_EXCEPTION"},
      {{134, SIGABRT, false}, "CLR_EXCEPTION"},
      {{139, SIGSEGV, false}, "ACCESS_VIOLATION"},
      {{135, SIGBUS, false}, "ACCESS_VIOLATION"},
      {{132, SIGILL, false}, "ACCESS_VIOLATION"},
      {{136, SIGFPE, false}, "ACCESS_VIOLATION"},
      {{143, SIGTERM, false}, ""},
      {{139, 0, false}, ""},
      {{7, 0, false}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit.exitCode);
    EXPECT_EQ(bridgeExitTag(c.exit), c.tag);
  }
}

}  // namespace
}  // namespace kv
