/*
 * Runs an outside program as a restricted child and decides when it has taken too long. For the
 * bridge, runProcessInJob ties the hooks to the real clock, the heartbeat file, /proc and the
 * child, and superviseBridgeChild polls through them until the child ends, waiting fails or the
 * watchdog fires. The plain run is a single wait with a limit. In both, a child that did not end
 * by itself is terminated before the function returns false.
 */
#include "dwg/convert/bridge_supervision.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kv {

namespace {

constexpr std::chrono::milliseconds kPollInterval{500};
// With polls 500 ms apart, this normally lets at most every second poll report.
constexpr std::uint64_t kCallbackSpacingNs = 900'000'000;
constexpr std::uint64_t kCpuProgressUnits = 1'000'000;  // 0.1 s in 100 ns units
// Five times the time-out exceeds this only when timeoutMs is above 120,000.
constexpr std::uint64_t kMinimumStallMs = 600'000;

// Nanoseconds keep two writes within the same second apart. A file not yet written gives none.
std::optional<std::uint64_t> modificationNanos(const std::filesystem::path& path) {
  struct stat info = {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000ull +
         static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
}

// The steady clock does not follow changes of the wall clock, so setting the system time cannot
// trip the watchdog.
std::uint64_t monotonicNanos() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Without an outcome, exit keeps what it held, which is exit code 1 for a fresh one. A child
// killed by signal 9 gets 137.
void readOutcome(const platform::RestrictedProcess& child, BridgeChildExit& exit) {
  const auto outcome = child.outcome();
  if (!outcome) return;
  exit.signal = outcome->signal;
  exit.exitCode =
      static_cast<std::uint32_t>(outcome->signal ? 128 + outcome->signal : outcome->exitStatus);
}

}  // namespace

// The watchdog flag comes first, then the signal, and the exit code counts only for a child that
// exited.
std::string bridgeExitTag(const BridgeChildExit& exit) {
  if (exit.stoppedByWatchdog) return "DEBUG_TIMEOUT";
  switch (exit.signal) {
    case 0:
      break;
    case SIGKILL:
      return "STATUS_NO_MEMORY";
    case SIGABRT:
      return "CLR_EXCEPTION";
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
      return "ACCESS_VIOLATION";
    default:
      // Returning here keeps a signal from being read as an exit code: signal 24 is stored as 152,
      // which would match a case below.
      return {};
  }
  switch (exit.exitCode) {
    case 150:
      return "DOTNET_RUNTIME_MISSING (exit 150): DWG bridge runtime is incomplete. Reinstall "
             "Node.js 20 and the bridge packages (npm ci).";
    case 151:
      return "STATUS_NO_MEMORY";
    case 152:
      return "CLR_EXCEPTION";
    default:
      return {};
  }
}

// Two timers run side by side: lastHeartbeat moves on any change of the file's stamp, lastProgress
// on a new phase or enough CPU time. With timeoutMs 60,000 the first may lag 60 s and the second
// 600 s; with 180,000 the limits are 180 s and 900 s.
BridgeSupervisionEnd superviseBridgeChild(const BridgeSupervisionHooks& hooks,
                                          std::uint32_t timeoutMs,
                                          const BridgeHeartbeatCallback& onHeartbeat) {
  const std::uint64_t start = hooks.nowNanos();
  std::uint64_t cpu = hooks.cpuTime();
  std::string lastPhase;
  bool heartbeatSeen = false;
  std::optional<std::uint64_t> lastStamp;
  std::uint64_t lastHeartbeat = start;
  std::uint64_t lastProgress = start;
  std::uint64_t lastCallback = start;
  const bool watchdog = timeoutMs != 0 && timeoutMs != 0xFFFFFFFFu;
  const std::uint64_t staleNs = static_cast<std::uint64_t>(timeoutMs) * 1'000'000ull;
  // The 64-bit factor keeps a large timeoutMs from wrapping at 32 bits.
  const std::uint64_t stallNs =
      std::max<std::uint64_t>(kMinimumStallMs, 5ull * timeoutMs) * 1'000'000ull;

  platform::RestrictedWait state = hooks.wait(kPollInterval);
  while (state == platform::RestrictedWait::Running) {
    const std::uint64_t now = hooks.nowNanos();
    const std::optional<std::uint64_t> stamp = hooks.heartbeatStamp();
    // Any difference counts, even a stamp that moved backwards. A file already present at the
    // first look counts too, so an old one must be deleted before the run, as BridgeRun::attempt
    // does.
    if (stamp && (!heartbeatSeen || stamp != lastStamp)) {
      heartbeatSeen = true;
      lastStamp = stamp;
      lastHeartbeat = now;
      const BridgeHeartbeatSnapshot snapshot = hooks.readHeartbeat();
      if (snapshot.phase != lastPhase) {
        lastPhase = snapshot.phase;
        lastProgress = now;
      }
      // A heartbeat that comes too soon is not queued; a later change reports its own, newer
      // snapshot.
      if (onHeartbeat && now - lastCallback >= kCallbackSpacingNs) {
        onHeartbeat(snapshot, static_cast<double>(now - start) / 1e9);
        lastCallback = now;
      }
    }
    const std::uint64_t cpuNow = hooks.cpuTime();
    // The base moves only when more than 0.1 s has gathered, so small amounts add up over several
    // polls. A failed read gives 0 and never counts as progress.
    if (cpuNow > cpu + kCpuProgressUnits) {
      cpu = cpuNow;
      lastProgress = now;
    }
    if (watchdog) {
      // This also covers a child that never wrote a heartbeat, as the time then counts from the
      // start.
      const bool stale = now - lastHeartbeat >= staleNs;
      const bool stalled = heartbeatSeen && now - lastProgress >= stallNs;
      if (stale || stalled) {
        hooks.stop();
        return BridgeSupervisionEnd::Stopped;
      }
    }
    state = hooks.wait(kPollInterval);
  }
  return state == platform::RestrictedWait::Ended ? BridgeSupervisionEnd::Ended
                                                  : BridgeSupervisionEnd::WaitFailed;
}

std::uint64_t processCpuTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The command name may hold spaces and parentheses; the fields follow the last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  std::uint64_t ticks = 0;
  // After the name: state is field 3, utime field 14 and stime field 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::strtoull(field.c_str(), nullptr, 10);
  }
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return 0;
  // Multiplying first keeps the fraction: 250 ticks at 100 per second give 25,000,000 units, or
  // 2.5 s.
  return ticks * 10'000'000ull / static_cast<std::uint64_t>(perSecond);
}

// The hooks refer to locals and parameters of this call, which is sound because the supervision
// finishes before it returns. A failed launch leaves exit untouched.
bool runProcessInJob(const std::vector<std::string>& argv, BridgeChildExit& exit,
                     const std::filesystem::path& heartbeat, std::uint32_t timeoutMs,
                     const BridgeHeartbeatCallback& onHeartbeat) {
  platform::RestrictedProcess child;
  if (!platform::launchRestrictedProcess(child, argv, heartbeat.parent_path())) return false;
  const pid_t pid = child.processId();
  BridgeSupervisionHooks hooks;
  hooks.nowNanos = monotonicNanos;
  hooks.heartbeatStamp = [&] { return modificationNanos(heartbeat); };
  hooks.readHeartbeat = [&] { return readBridgeHeartbeat(heartbeat); };
  hooks.cpuTime = [pid] { return processCpuTime(pid); };
  hooks.wait = [&](std::chrono::milliseconds limit) { return child.waitUpTo(limit); };
  hooks.stop = [&] { child.terminate(static_cast<int>(kBridgeWatchdogExitCode)); };
  const BridgeSupervisionEnd end = superviseBridgeChild(hooks, timeoutMs, onHeartbeat);
  if (end == BridgeSupervisionEnd::Ended) {
    readOutcome(child, exit);
    return true;
  }
  // After a failed wait nothing has stopped the child yet, so this call does; after Stopped it
  // repeats what the hook did.
  child.terminate(static_cast<int>(kBridgeWatchdogExitCode));
  if (end == BridgeSupervisionEnd::Stopped) {
    exit.exitCode = kBridgeWatchdogExitCode;
    exit.signal = 0;
    exit.stoppedByWatchdog = true;
  }
  return false;
}

bool runProcessAndWait(const std::vector<std::string>& argv,
                       const std::filesystem::path& workingFolder, std::uint32_t& exitCode,
                       std::chrono::milliseconds limit) {
  platform::RestrictedProcess child;
  if (!platform::launchRestrictedProcess(child, argv, workingFolder)) return false;
  const platform::RestrictedWait state = child.waitUpTo(limit);
  // Covers both the limit running out and a failed wait; exitCode is then left unwritten.
  if (state != platform::RestrictedWait::Ended) {
    child.terminate(static_cast<int>(kBridgeWatchdogExitCode));
    return false;
  }
  BridgeChildExit exit;
  readOutcome(child, exit);
  exitCode = exit.exitCode;
  return true;
}

}  // namespace kv
