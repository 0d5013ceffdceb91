// Running an outside converter as a restricted child: the supervised run of the DWG bridge with
// its heartbeat watchdog, the plain time-limited run of the fallback converters, and the classes
// of a child's end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dwg/convert/bridge_heartbeat.h"
#include "platform/process/restricted_process.h"

namespace kv {

// The exit code given to a run that the watchdog stopped (0xDEAD).
inline constexpr std::uint32_t kBridgeWatchdogExitCode = 57005;

// Every fallback converter runs at most this long; reaching it is the converter's failure. The
// bridge has its own watchdog instead.
inline constexpr std::chrono::minutes kConverterTimeLimit{30};

// How a supervised child ended.
struct BridgeChildExit {
  // The exit status, 128 + the signal for a signal, 57005 when the watchdog stopped the run,
  // 1 when the child never started.
  std::uint32_t exitCode = 1;
  int signal = 0;                  // the signal that ended the child, 0 when it exited
  bool stoppedByWatchdog = false;  // the explicit time-out outcome
};

// The failure-text tag of a child's end, empty when it has none: DEBUG_TIMEOUT, the runtime
// message for exit 150, STATUS_NO_MEMORY (exit 151, or a SIGKILL not sent by us),
// CLR_EXCEPTION (exit 152, SIGABRT) or ACCESS_VIOLATION (SIGSEGV, SIGBUS, SIGILL, SIGFPE).
std::string bridgeExitTag(const BridgeChildExit& exit);

using BridgeHeartbeatCallback = std::function<void(const BridgeHeartbeatSnapshot&, double)>;

// What the supervision loop reads and does, injectable so that its rules can be tried on a
// simulated clock.
struct BridgeSupervisionHooks {
  std::function<std::uint64_t()> nowNanos;                       // monotonic clock
  std::function<std::optional<std::uint64_t>()> heartbeatStamp;  // last write, ns
  std::function<BridgeHeartbeatSnapshot()> readHeartbeat;
  std::function<std::uint64_t()> cpuTime;  // 100 ns units
  std::function<platform::RestrictedWait(std::chrono::milliseconds)> wait;
  std::function<void()> stop;  // ends the child and everything it started
};

enum class BridgeSupervisionEnd { Ended, WaitFailed, Stopped };

// Polls the child every 500 ms. With timeoutMs neither 0 nor 0xFFFFFFFF the run is stopped when
// no heartbeat change came for timeoutMs, or, once a heartbeat came, when neither a new phase nor
// 0.1 s of CPU time came for max(600,000 ms, 5 x timeoutMs). onHeartbeat, when set, is called on
// a heartbeat change at most every 0.9 s.
BridgeSupervisionEnd superviseBridgeChild(const BridgeSupervisionHooks& hooks,
                                          std::uint32_t timeoutMs,
                                          const BridgeHeartbeatCallback& onHeartbeat);

// Kernel plus user time of a process in 100 ns units, 0 when it cannot be read.
std::uint64_t processCpuTime(pid_t pid);

// Runs argv restricted, with the heartbeat file's folder as working folder, under the watchdog.
// True when the child ended by itself; false when it could not be
// started, waiting failed, or it was stopped (then exit.stoppedByWatchdog is set).
bool runProcessInJob(const std::vector<std::string>& argv, BridgeChildExit& exit,
                     const std::filesystem::path& heartbeat, std::uint32_t timeoutMs,
                     const BridgeHeartbeatCallback& onHeartbeat);

// Runs argv restricted in workingFolder for at most limit. True with the exit code when the
// child ended by itself; false when it could not be started, waiting failed or the limit ended
// it (with everything it started).
bool runProcessAndWait(const std::vector<std::string>& argv,
                       const std::filesystem::path& workingFolder, std::uint32_t& exitCode,
                       std::chrono::milliseconds limit = kConverterTimeLimit);

}  // namespace kv
