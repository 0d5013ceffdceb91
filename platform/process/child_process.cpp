// A child program started from an argument vector with pipes as its standard input and output,
// in its own process group, with bounded reads and a stop that leaves nothing behind.
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace kv::platform {

namespace {

// One system call moves at most this many bytes, the largest count every platform accepts.
constexpr std::size_t kMaxChunk = 0x7FFFFFFF;

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

enum class ChildState { Running, Exited, Gone };

// Exited leaves the zombie in place so that its process group id stays ours; Gone means the
// child was reaped elsewhere (SIGCHLD ignored), and its id may already belong to another.
ChildState childState(pid_t pid) {
  siginfo_t info = {};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return ChildState::Gone;
  }
  return info.si_pid != 0 ? ChildState::Exited : ChildState::Running;
}

void sleepMilliseconds(long ms) {
  timespec delay = {0, ms * 1000000L};
  while (::nanosleep(&delay, &delay) < 0 && errno == EINTR) {
  }
}

bool sigpipePending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// Writes with SIGPIPE blocked for this thread; a SIGPIPE raised by our own write is consumed
// so that it is neither delivered later nor fatal. A reader that goes away while a write
// waits for room raises it too, though the write then returns the bytes it did move.
ssize_t writeWithoutSigpipe(int fd, const void* data, std::size_t count) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  const bool wasPending = sigpipePending();
  sigset_t oldMask;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &oldMask);
  ssize_t put = ::write(fd, data, count);
  const int savedErrno = errno;
  if (!wasPending && sigpipePending()) {
    const timespec zero = {0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  errno = savedErrno;
  return put;
}

}  // namespace

ChildProcess::~ChildProcess() {
  stop(std::chrono::milliseconds(0));
}

bool ChildProcess::start(const std::vector<std::string>& argv, std::string* reason) {
  if (pid_ > 0) {
    if (reason) *reason = "child process already running";
    return false;
  }
  if (argv.empty()) {
    if (reason) *reason = "no program to start";
    return false;
  }
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    const int err = errno;
    for (int fd : {input[0], input[1], output[0], output[1]})
      if (fd >= 0) ::close(fd);
    if (reason) *reason = std::string("pipe creation failed: ") + std::strerror(err);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies, so only these two ends reach the child.
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noSignals);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t child = -1;
  const int rc =
      ::posix_spawn(&child, argv[0].c_str(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[0]);
  ::close(output[1]);
  if (rc != 0) {
    ::close(input[1]);
    ::close(output[0]);
    if (reason) *reason = std::string("spawn failed: ") + std::strerror(rc);
    return false;
  }
  pid_ = child;
  toChild_ = input[1];
  fromChild_ = output[0];
  return true;
}

bool ChildProcess::running() {
  return pid_ > 0 && childState(pid_) == ChildState::Running;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  long pause = 1;
  while (childState(pid_) == ChildState::Running) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    sleepMilliseconds(pause);
    if (pause < 16) pause *= 2;
  }
  return true;
}

bool ChildProcess::writeAll(const void* data, std::size_t count) {
  if (toChild_ < 0) return false;
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t chunk = count - done < kMaxChunk ? count - done : kMaxChunk;
    const ssize_t put = writeWithoutSigpipe(toChild_, in + done, chunk);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

PipeReadResult ChildProcess::readExact(void* buffer, std::size_t count,
                                       std::chrono::milliseconds timeout, std::size_t* got) {
  std::size_t done = 0;
  const PipeReadResult result = readInto(buffer, count, timeout, done);
  if (got) *got = done;
  return result;
}

PipeReadResult ChildProcess::readAvailable(void* buffer, std::size_t capacity,
                                           std::chrono::milliseconds timeout, std::size_t& got) {
  got = 0;
  return readInto(buffer, capacity, timeout, got, true);
}

PipeReadResult ChildProcess::readInto(void* buffer, std::size_t count,
                                      std::chrono::milliseconds timeout, std::size_t& done,
                                      bool anyAmount) {
  if (fromChild_ < 0) return PipeReadResult::Failed;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return PipeReadResult::TimedOut;
    pollfd watch = {fromChild_, POLLIN, 0};
    const int ready =
        ::poll(&watch, 1, static_cast<int>(left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return PipeReadResult::Failed;
    if (ready == 0) return PipeReadResult::TimedOut;
    const std::size_t chunk = count - done < kMaxChunk ? count - done : kMaxChunk;
    const ssize_t got = ::read(fromChild_, out + done, chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return PipeReadResult::Failed;
    if (got == 0) return PipeReadResult::EndOfStream;
    done += static_cast<std::size_t>(got);
    if (anyAmount) break;
  }
  return PipeReadResult::Ok;
}

void ChildProcess::closeInput() {
  closeIfOpen(toChild_);
}

std::optional<int> ChildProcess::stop(std::chrono::milliseconds grace) {
  // Closing its input is the polite request to finish; the group kill afterwards also ends
  // anything the child started.
  closeIfOpen(toChild_);
  std::optional<int> exitCode;
  if (pid_ > 0) {
    waitForExit(grace);
    const ChildState state = childState(pid_);
    if (state != ChildState::Gone) {
      ::kill(-pid_, SIGKILL);
      int status = 0;
      pid_t reaped = -1;
      while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
      }
      if (state == ChildState::Exited && reaped == pid_) {
        if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) exitCode = 128 + WTERMSIG(status);
      }
    }
    pid_ = -1;
  }
  closePipes();
  return exitCode;
}

void ChildProcess::closePipes() {
  closeIfOpen(toChild_);
  closeIfOpen(fromChild_);
}

}  // namespace kv::platform
