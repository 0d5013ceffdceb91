/*
 * Checks the memory phase line twice: formatted from fixed figures, and as the running process
 * writes it to stderr. For the second check a forked child sets or clears the environment
 * variable, logs one phase into a pipe and exits, while the parent gathers the output and compares
 * it.
 */
#include "core/diagnostics/memory_profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace kv {
namespace {

TEST(MemoryProfiling, LineHasOneDecimalMebibytesAndTheDescriptorCount) {
  platform::ProcessMemory memory;
  memory.privateBytes = 3 * 1048576 + 104858;  // 3.1 MiB
  memory.workingSetBytes = 1048576 / 20;       // 0.05 rounds to even or up, one decimal either way
  memory.peakWorkingSetBytes = 1234ull * 1048576;
  memory.openDescriptors = 17;
  const std::string line = memoryPhaseLine("semantic_idle", memory);
  EXPECT_TRUE(std::regex_match(
      line, std::regex("\\[Kalvenor MemoryPerf\\] phase=semantic_idle privateMiB=3\\.1 "
                       "workingSetMiB=0\\.[01] peakWorkingSetMiB=1234\\.0 handles=17 gdi=0 "
                       "user=0\n")))
      << line;
}

// logMemoryPhase reads the switch once per process, so each value is tried in a child.
std::string stderrOfChildWith(const char* value) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    if (value)
      setenv("KALVENOR_PROFILE_MEMORY", value, 1);
    else
      unsetenv("KALVENOR_PROFILE_MEMORY");
    logMemoryPhase("x");
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which must
    // not run or be flushed a second time in the child.
    _exit(0);
  }
  // The parent gives up its own write end first. While it stayed open, read would never report end
  // of file and the loop below would hang.
  close(pipeEnds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, so a child blocked on a full pipe cannot hold up a
  // parent that waits for it.
  waitpid(child, &status, 0);
  return out;
}

TEST(MemoryProfiling, LogWritesOneLineOnlyWhenSwitchedOn) {
  const std::string line = stderrOfChildWith("1");
  EXPECT_TRUE(std::regex_match(
      line, std::regex("\\[Kalvenor MemoryPerf\\] phase=x privateMiB=[0-9]+\\.[0-9] "
                       "workingSetMiB=[0-9]+\\.[0-9] peakWorkingSetMiB=[0-9]+\\.[0-9] "
                       "handles=[1-9][0-9]* gdi=0 user=0\n")))
      << line;
  EXPECT_EQ(stderrOfChildWith("0"), "");
  EXPECT_EQ(stderrOfChildWith(nullptr), "");
  EXPECT_EQ(stderrOfChildWith("11111111"), "");
}

}  // namespace
}  // namespace kv
