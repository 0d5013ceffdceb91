// posix_spawn of the benchmark peers with a time limit.
#include "bench/kalvgit/git_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace kv::bench {
namespace {

// Starts a child program directly, without a shell, and polls until it exits or the time limit
// passes. runGit puts the folder option in front and hands over to runProgram, which builds the
// argument and environment arrays, redirects the three standard streams, spawns and then waits.
// Each failure leaves through fail, so a caller gets false and, if it passed a string, a sentence
// saying what went wrong.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

bool fail(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

}  // namespace

bool runProgram(const std::string& program, const std::vector<std::string>& args,
                std::chrono::seconds limit, std::string* reason,
                const std::filesystem::path& stdinFile) {
  // The strings are all in place before their addresses are taken, since growing argv later could
  // move them and leave argvPointers dangling.
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string commandLine;
  for (const std::string& arg : argv)
    commandLine += (commandLine.empty() ? "" : " ") + arg;
  std::vector<char*> argvPointers;
  for (std::string& arg : argv)
    argvPointers.push_back(arg.data());
  argvPointers.push_back(nullptr);

  // A fixed environment: nothing of the caller's git configuration changes what is measured.
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                  "HOME=/nonexistent",
                                  "GIT_CONFIG_NOSYSTEM=1",
                                  "GIT_AUTHOR_NAME=bench",
                                  "GIT_AUTHOR_EMAIL=bench@example.invalid",
                                  "GIT_COMMITTER_NAME=bench",
                                  "GIT_COMMITTER_EMAIL=bench@example.invalid",
                                  "LC_ALL=C"};
  std::vector<char*> envPointers;
  for (std::string& entry : env)
    envPointers.push_back(entry.data());
  envPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string input = stdinFile.empty() ? std::string("/dev/null") : stdinFile.native();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  // posix_spawnp returns the error number itself, which is why strerror gets spawned and not
  // errno.
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argvPointers.data(),
                                   envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return fail(reason, "cannot start " + program + ": " + std::strerror(spawned));

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    // Zero means still running. The exit is tested before the deadline, so a child that finished
    // during the last sleep still counts; one ending 12 ms after the start is noticed at about 15
    // ms.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return fail(reason, "lost the " + program + " process");
    // The second waitpid blocks until the killed child is reaped, so no zombie remains.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return fail(reason, commandLine + " ran out of time");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // Death by a signal fails here too; WEXITSTATUS has a meaning only once WIFEXITED holds.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(reason, commandLine + " failed");
  return true;
}

bool runGit(const std::filesystem::path& folder, const std::vector<std::string>& args,
            std::chrono::seconds limit, std::string* reason,
            const std::filesystem::path& stdinFile) {
  // -C is an option of git itself and must come before the subcommand that opens args.
  std::vector<std::string> gitArgs = {"-C", folder.native()};
  gitArgs.insert(gitArgs.end(), args.begin(), args.end());
  return runProgram("git", gitArgs, limit, reason, stdinFile);
}

}  // namespace kv::bench
