// Restricted children: environment, descriptors, privileges, containment of a setsid
// grandchild, exit codes and the time-out code.
#include "platform/process/restricted_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kv::platform {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs argv with the test's standard output sent to out, so the child's output lands there.
int runCapturingOutput(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                       const std::filesystem::path& out) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(file, 0);
  ::dup2(file, STDOUT_FILENO);
  ::close(file);
  RestrictedProcess child;
  const bool started = launchRestrictedProcess(child, argv, folder);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_TRUE(started);
  return started ? child.wait(std::chrono::seconds(20)) : -1;
}

using test::ScopedVariable;

TEST(RestrictedProcess, EnvironmentKeepsOrderAndPointsTemporaryFoldersAtTheWorkingFolder) {
  test::TempDir dir;
  ScopedVariable temp("TEMP", "/elsewhere/temp");
  ScopedVariable tmp("TMP", "/elsewhere/tmp");
  ScopedVariable tmpdir("TMPDIR", "/elsewhere/tmpdir");
  ScopedVariable lower("tmp", "/elsewhere/lower");
  ScopedVariable keep("TEMPLATE", "kept");
  std::string expected;
  for (char** at = environ; *at; ++at) {
    const std::string entry = *at;
    if (entry.rfind("TEMP=", 0) == 0 || entry.rfind("TMP=", 0) == 0 ||
        entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("tmp=", 0) == 0)
      continue;
    expected += entry + "\n";
  }
  const std::string folder = dir.path().string();
  expected += "TEMP=" + folder + "\nTMP=" + folder + "\nTMPDIR=" + folder + "\n";
  const std::filesystem::path out = dir / "env.txt";
  ASSERT_EQ(runCapturingOutput({"/usr/bin/env"}, dir.path(), out), 0);
  EXPECT_EQ(readFile(out), expected);
}

TEST(RestrictedProcess, ChildHasOnlyStandardDescriptorsNoPrivilegesAndTheWorkingFolder) {
  test::TempDir dir;
  // A descriptor the launcher must not hand on, opened without close-on-exec.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  const std::filesystem::path out = dir / "status.txt";
  // The shell reads its own status; ls lists its own descriptors, with 3 its listing.
  const int code = runCapturingOutput(
      {"/bin/sh", "-c",
       "ls /proc/self/fd | tr '\\n' ' '; echo; while read -r line; do case $line in "
       "NoNewPrivs*|CapEff*|CapPrm*) echo \"$line\";; esac; done < /proc/self/status; pwd"},
      dir.path(), out);
  ::close(leaked);
  ASSERT_EQ(code, 0);
  const std::string text = readFile(out);
  EXPECT_EQ(text,
            "0 1 2 3 \nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\nNoNewPrivs:\t1\n" +
                dir.path().string() + "\n");
}

TEST(RestrictedProcess, ReportsExitCodesAndRefusesMissingPrograms) {
  test::TempDir dir;
  {
    RestrictedProcess child;
    ASSERT_TRUE(launchRestrictedProcess(child, {"/bin/sh", "-c", "exit 7"}, dir.path()));
    EXPECT_EQ(child.wait(std::chrono::seconds(20)), 7);
    EXPECT_EQ(child.poll(), 7);
  }
  RestrictedProcess missing;
  EXPECT_FALSE(launchRestrictedProcess(missing, {(dir / "no-such-program").string()}, dir.path()));
  RestrictedProcess badFolder;
  EXPECT_FALSE(launchRestrictedProcess(badFolder, {"/bin/true"}, dir / "no-such-folder"));
  RestrictedProcess empty;
  EXPECT_FALSE(launchRestrictedProcess(empty, {}, dir.path()));
}

TEST(RestrictedProcess, TimeOutEndsTheChildWithTheTimeOutCode) {
  test::TempDir dir;
  RestrictedProcess child;
  ASSERT_TRUE(launchRestrictedProcess(child, {"/bin/sleep", "1000"}, dir.path()));
  EXPECT_EQ(child.wait(std::chrono::milliseconds(30)), kRestrictedProcessTimeoutExitCode);
  EXPECT_EQ(child.poll(), kRestrictedProcessTimeoutExitCode);
}

bool processGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(RestrictedProcess, DestroyingEndsAHungGrandchildInItsOwnSession) {
  test::TempDir dir;
  const std::filesystem::path pidFile = dir / "grandchild.pid";
  pid_t grandchild = 0;
  {
    RestrictedProcess child;
    // The grandchild leaves the child's session and process group, writes its own id as the
    // test sees it (this /proc belongs to the test's namespace) and hangs.
    ASSERT_TRUE(launchRestrictedProcess(
        child,
        {"/bin/sh", "-c",
         "setsid /bin/sh -c 'read -r line < /proc/self/stat; echo \"${line%% *}\" > "
         "grandchild.tmp; mv grandchild.tmp grandchild.pid; exec sleep 1000' & exec sleep 1000"},
        dir.path()));
    // Wait for the grandchild to announce itself. On starved cores that takes seconds, so the
    // limit only keeps a broken launch from hanging the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < giveUp) {
      timespec pause = {0, 1'000'000};
      ::nanosleep(&pause, nullptr);
    }
    ASSERT_TRUE(std::filesystem::exists(pidFile));
    grandchild = std::stoi(readFile(pidFile));
    ASSERT_GT(grandchild, 1);
    EXPECT_FALSE(processGone(grandchild));
  }
  EXPECT_TRUE(processGone(grandchild));
  if (!processGone(grandchild)) ::kill(grandchild, SIGKILL);
}

TEST(RestrictedProcess, BoundedWaitLeavesTheChildRunningAndKeepsTheRawOutcome) {
  test::TempDir dir;
  RestrictedProcess sleeper;
  ASSERT_TRUE(launchRestrictedProcess(sleeper, {"/bin/sleep", "1000"}, dir.path()));
  EXPECT_EQ(sleeper.waitUpTo(std::chrono::milliseconds(20)), RestrictedWait::Running);
  EXPECT_FALSE(sleeper.poll());
  EXPECT_FALSE(sleeper.outcome());
  sleeper.terminate(kRestrictedProcessTimeoutExitCode);
  ASSERT_TRUE(sleeper.outcome());
  EXPECT_EQ(sleeper.outcome()->signal, SIGKILL);
  EXPECT_TRUE(sleeper.outcome()->endedByUs);

  // The child is the first process of its PID namespace where the kernel allows it, so a
  // signal it sends itself is ignored: the crash is a real fault and the kill comes from here.
  struct Case {
    std::vector<std::string> argv;
    bool killFromOutside;
    int exitStatus;
    int signal;
    int exitCode;
  };
  const Case cases[] = {{{"/bin/sh", "-c", "exit 150"}, false, 150, 0, 150},
                        {{"/usr/bin/python3", "-c", "import ctypes; ctypes.string_at(0)"},
                         false,
                         0,
                         SIGSEGV,
                         128 + SIGSEGV},
                        {{"/bin/sleep", "1000"}, true, 0, SIGKILL, 128 + SIGKILL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    RestrictedProcess child;
    ASSERT_TRUE(launchRestrictedProcess(child, c.argv, dir.path()));
    if (c.killFromOutside) ::kill(child.processId(), SIGKILL);
    EXPECT_EQ(child.waitUpTo(std::chrono::milliseconds(10000)), RestrictedWait::Ended);
    ASSERT_TRUE(child.outcome());
    EXPECT_EQ(child.outcome()->exitStatus, c.exitStatus);
    EXPECT_EQ(child.outcome()->signal, c.signal);
    EXPECT_FALSE(child.outcome()->endedByUs);
    EXPECT_EQ(child.poll(), c.exitCode);
  }
  RestrictedProcess none;
  EXPECT_EQ(none.waitUpTo(std::chrono::milliseconds(1)), RestrictedWait::Failed);
}

}  // namespace
}  // namespace kv::platform
