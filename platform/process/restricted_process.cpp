// The restricted launcher: a fork-style clone into a new PID namespace (else a plain fork
// with the caller as child subreaper and a sweep of the descendants), the child's privileges
// and descriptors stripped before exec, and errors of the child reported through a pipe.
#include "platform/process/restricted_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

extern char** environ;

namespace kv::platform {

namespace {

// Highest capability number the child tries to drop from its bounding set; the kernel
// answers EINVAL past its own last one.
constexpr int kMaxCapabilityNumber = 63;

bool hasTemporaryPrefix(const char* entry) {
  for (const char* prefix : {"TEMP=", "TMP=", "TMPDIR="}) {
    if (strncasecmp(entry, prefix, strlen(prefix)) == 0) return true;
  }
  return false;
}

std::vector<std::string> childEnvironment(const std::string& folder) {
  std::vector<std::string> entries;
  for (char** at = environ; at && *at; ++at) {
    if (!hasTemporaryPrefix(*at)) entries.emplace_back(*at);
  }
  for (const char* name : {"TEMP=", "TMP=", "TMPDIR="})
    entries.push_back(name + folder);
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> list;
  list.reserve(strings.size() + 1);
  for (std::string& s : strings)
    list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

// Reports errno to the parent and ends; the parent then sees a failed launch.
[[noreturn]] void failInChild(int reportFd) {
  const int error = errno;
  ssize_t ignored = ::write(reportFd, &error, sizeof(error));
  (void)ignored;
  _exit(127);
}

// Runs in the new child between clone and exec: only async-signal-safe system calls.
[[noreturn]] void becomeRestrictedChild(const char* program, char* const* argv, char* const* envp,
                                        const char* folder, int reportFd, pid_t parent,
                                        bool ownNamespace) {
  ::setpgid(0, 0);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failInChild(reportFd);
  // Outside a namespace, a parent that died before the line above would never signal us.
  if (!ownNamespace && ::getppid() != parent) _exit(127);
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal)
    ::sigaction(signal, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::chdir(folder) != 0) failInChild(reportFd);
  // Emptying the bounding set keeps exec from handing a root child a full set again.
  for (int capability = 0; capability <= kMaxCapabilityNumber; ++capability) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno == EINVAL) break;
  }
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capset, &header, data) != 0) failInChild(reportFd);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) failInChild(reportFd);
  if (reportFd > 3 && ::close_range(3, static_cast<unsigned>(reportFd) - 1, 0) != 0)
    failInChild(reportFd);
  if (::close_range(static_cast<unsigned>(reportFd) + 1, ~0u, 0) != 0) failInChild(reportFd);
  ::execve(program, argv, envp);
  failInChild(reportFd);
}

// Fork semantics with extra namespace flags; -1 with errno when the kernel refuses them.
pid_t cloneChild(unsigned long flags) {
  return static_cast<pid_t>(::syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, 0));
}

// Every process whose parent chain leads to root, from /proc.
std::vector<pid_t> descendantsOf(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return {};
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in parentheses may hold spaces; the fields after it are fixed.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    if (fields) children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  std::vector<pid_t> found;
  std::vector<pid_t> queue = {root};
  std::set<pid_t> seen = {root};
  while (!queue.empty()) {
    const pid_t next = queue.back();
    queue.pop_back();
    auto [first, last] = children.equal_range(next);
    for (auto it = first; it != last; ++it) {
      if (!seen.insert(it->second).second) continue;
      found.push_back(it->second);
      queue.push_back(it->second);
    }
  }
  return found;
}

int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

RestrictedProcess::~RestrictedProcess() {
  if (pid_ > 0) terminate(exitCode_.value_or(kRestrictedProcessTimeoutExitCode));
  if (pidFd_ >= 0) ::close(pidFd_);
}

void RestrictedProcess::reap(int status) {
  reaped_ = true;
  if (!exitCode_) exitCode_ = exitCodeOf(status);
  RestrictedProcessOutcome outcome;
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.endedByUs = endingByUs_;
  outcome_ = outcome;
}

std::optional<int> RestrictedProcess::poll() {
  if (pid_ <= 0) return exitCode_;
  if (reaped_) return exitCode_;
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done == pid_) reap(status);
  if (done < 0) reaped_ = true;
  return exitCode_;
}

int RestrictedProcess::wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!poll()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || pidFd_ < 0) {
      terminate(kRestrictedProcessTimeoutExitCode);
      return kRestrictedProcessTimeoutExitCode;
    }
    pollfd watch = {pidFd_, POLLIN, 0};
    const int wait = left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
    if (::poll(&watch, 1, wait) < 0 && errno != EINTR) {
      terminate(kRestrictedProcessTimeoutExitCode);
      return kRestrictedProcessTimeoutExitCode;
    }
  }
  return *exitCode_;
}

RestrictedWait RestrictedProcess::waitUpTo(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (pid_ <= 0 && !exitCode_) return RestrictedWait::Failed;
  while (!poll()) {
    if (reaped_) return RestrictedWait::Failed;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return RestrictedWait::Running;
    if (pidFd_ < 0) {
      // Without a process descriptor, poll the child in short steps.
      ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 10) * 1000));
      continue;
    }
    pollfd watch = {pidFd_, POLLIN, 0};
    const int wait = left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
    if (::poll(&watch, 1, wait) < 0 && errno != EINTR) return RestrictedWait::Failed;
  }
  return RestrictedWait::Ended;
}

void RestrictedProcess::killAll() {
  if (ownNamespace_) {
    // Ending the namespace's first process makes the kernel end every other one in it.
    if (!reaped_) ::kill(pid_, SIGKILL);
    return;
  }
  // A reaped child's id may already name another process: nothing is left to sweep from it.
  if (reaped_) return;
  // Stop the tree first so that nothing forks while it is being swept.
  for (int pass = 0; pass < 4; ++pass) {
    std::vector<pid_t> tree = descendantsOf(pid_);
    if (tree.empty()) break;
    for (pid_t pid : tree)
      ::kill(pid, SIGSTOP);
    for (pid_t pid : descendantsOf(pid_))
      ::kill(pid, SIGKILL);
  }
  if (!reaped_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }
}

void RestrictedProcess::terminate(int exitCode) {
  if (pid_ <= 0) return;
  if (!exitCode_ && !poll()) {
    exitCode_ = exitCode;
    endingByUs_ = true;
  }
  killAll();
  if (!reaped_) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == pid_) {
      reap(status);
    } else {
      reaped_ = true;
    }
  }
  pid_ = -1;
}

bool launchRestrictedProcess(RestrictedProcess& process, std::vector<std::string> argv,
                             const std::filesystem::path& workingDirectory) {
  if (process.pid_ > 0 || argv.empty() || argv[0].empty()) return false;
  std::vector<std::string> environment = childEnvironment(workingDirectory.string());
  std::vector<char*> argumentList = pointers(argv);
  std::vector<char*> environmentList = pointers(environment);
  const std::string folder = workingDirectory.string();
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t parent = ::getpid();

  bool ownNamespace = true;
  pid_t child = cloneChild(CLONE_NEWPID);
  if (child < 0 && (errno == EPERM || errno == EINVAL)) {
    // Unprivileged callers may still own a user namespace that holds the PID namespace.
    child = cloneChild(CLONE_NEWUSER | CLONE_NEWPID);
  }
  if (child < 0) {
    ownNamespace = false;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    child = ::fork();
  }
  if (child == 0) {
    ::close(report[0]);
    becomeRestrictedChild(argv[0].c_str(), argumentList.data(), environmentList.data(),
                          folder.c_str(), report[1], parent, ownNamespace);
  }
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return false;
  }
  process.pid_ = child;
  process.ownNamespace_ = ownNamespace;
  process.reaped_ = false;
  process.exitCode_.reset();
  process.outcome_.reset();
  process.endingByUs_ = false;
  process.pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  int childError = 0;
  ssize_t got = 0;
  while ((got = ::read(report[0], &childError, sizeof(childError))) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got != 0) {
    process.terminate(127);
    return false;
  }
  return true;
}

}  // namespace kv::platform
