// Outside programs started from an argument vector in a request folder, without privileges,
// with a filtered environment, and contained so that ending them ends all they started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

// The exit code reported for a child ended because it ran out of time (0xDEAD).
inline constexpr int kRestrictedProcessTimeoutExitCode = 57005;

// How a child ended, as the kernel reported it.
struct RestrictedProcessOutcome {
  int exitStatus = 0;      // the status passed to exit, when no signal ended it
  int signal = 0;          // the signal that ended the child, 0 when it exited
  bool endedByUs = false;  // terminate() ended it (a time-out or an explicit stop)
};

enum class RestrictedWait { Ended, Running, Failed };

class RestrictedProcess {
 public:
  RestrictedProcess() = default;
  // Ends the child and everything it started, then reaps it.
  ~RestrictedProcess();
  RestrictedProcess(const RestrictedProcess&) = delete;
  RestrictedProcess& operator=(const RestrictedProcess&) = delete;

  // The child's exit code once it has ended (128 + signal for a signal), without waiting.
  std::optional<int> poll();

  // Waits up to limit for the child. On a time-out ends it with everything it started and
  // returns kRestrictedProcessTimeoutExitCode.
  int wait(std::chrono::milliseconds limit);

  // Waits up to limit for the child to end and, unlike wait(), leaves it running when the
  // limit passes. Failed when no child runs or waiting fails.
  RestrictedWait waitUpTo(std::chrono::milliseconds limit);

  // The raw outcome once the child has been reaped.
  std::optional<RestrictedProcessOutcome> outcome() const { return outcome_; }

  // Ends the child and every process it started; the exit code is then exitCode.
  void terminate(int exitCode);

  pid_t processId() const { return pid_; }
  // True when the child is the first process of its own PID namespace, which the kernel
  // empties when that process ends.
  bool contained() const { return ownNamespace_; }

 private:
  friend bool launchRestrictedProcess(RestrictedProcess& process, std::vector<std::string> argv,
                                      const std::filesystem::path& workingDirectory);
  void killAll();
  void reap(int status);

  pid_t pid_ = -1;
  int pidFd_ = -1;
  bool ownNamespace_ = false;
  bool reaped_ = false;
  std::optional<int> exitCode_;
  std::optional<RestrictedProcessOutcome> outcome_;
  bool endingByUs_ = false;
};

// Starts argv[0] (a path, no shell and no PATH search) with argv in workingDirectory. The
// child runs in its own process group and, where the kernel allows, its own PID namespace;
// it has no new privileges, no capabilities, only descriptors 0 to 2, dies with its parent,
// and sees the parent's environment in order without TEMP, TMP and TMPDIR, which are set to
// workingDirectory. False when the child could not be started; it then runs nothing.
bool launchRestrictedProcess(RestrictedProcess& process, std::vector<std::string> argv,
                             const std::filesystem::path& workingDirectory);

}  // namespace kv::platform
