/*
 * Runs the server program as a child process and exchanges bytes with it, with time limits on
 * waiting for replies and for its exit. A whole run puts the input in a scratch file, waits for
 * the end and then reads the output files. A session keeps two pipes open instead: each request
 * writes one line and reads one, and text that arrived early waits in pending_ for the next read.
 * Requests must come before finish, which closes the input; the destructor calls finish if nobody
 * did.
 */
#include "tests/mcp/mcp_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "tests/support/file_bytes.h"

namespace kv::test {
namespace {

constexpr int kWaitMilliseconds = 30000;

int openFile(const std::filesystem::path& path, int flags) {
  // The close-on-exec flag keeps this descriptor out of the started program, which receives only
  // the dup2 copies. The mode matters only if a caller asks for the file to be created.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  return fd;
}

std::filesystem::path scratchFile(const char* stem) {
  // mkstemp writes the chosen name over the X characters, so this must be a writable array. The
  // file exists from then on and the caller has to remove it.
  char pattern[] = "/tmp/kalvenor-mcp-test-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) throw std::runtime_error(std::string("cannot create ") + stem);
  ::close(fd);
  return pattern;
}

}  // namespace

pid_t spawnMcp(const std::vector<std::string>& arguments, int in, int out, int err,
               std::optional<uid_t> user, const std::string& program) {
  // This vector owns the characters argv points to. It is filled completely before pointers are
  // taken, because growing it could move the strings.
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The group is changed first, since a process that has given up root may no longer change it.
    // Exit code 126 marks a failure here and 127 a program that could not be started.
    if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int waitForExit(pid_t pid) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
  int status = 0;
  while (true) {
    // With WNOHANG the call returns 0 while the child is still running, which leads on to the
    // deadline check.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    // After the kill a blocking waitpid collects the child, so no zombie is left behind.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    // Only a child that is slow to end gets here; poll on nothing waits without spinning.
    ::poll(nullptr, 0, 5);
  }
  // A child ended by signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

McpRun runMcp(const std::vector<std::string>& arguments, const std::string& input) {
  const std::filesystem::path inFile = scratchFile("input");
  const std::filesystem::path outFile = scratchFile("output");
  const std::filesystem::path errFile = scratchFile("errors");
  // With input and output in files, neither side can block on a full pipe.
  writeFileBytes(inFile, input);
  const int in = openFile(inFile, O_RDONLY);
  const int out = openFile(outFile, O_WRONLY | O_TRUNC);
  const int err = openFile(errFile, O_WRONLY | O_TRUNC);
  McpRun run;
  run.exitCode = waitForExit(spawnMcp(arguments, in, out, err));
  ::close(in);
  ::close(out);
  ::close(err);
  run.out = readFileBytes(outFile);
  run.err = readFileBytes(errFile);
  for (const auto& file : {inFile, outFile, errFile})
    std::filesystem::remove(file);
  return run;
}

std::string readLine(int fd, std::string& pending) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
  while (true) {
    // Stored text is searched before reading, because one read can bring several lines: "a\nb\n"
    // returns a now and b on the next call, without touching fd.
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watched{fd, POLLIN, 0};
    // Each poll gets only the time that is left, so a sender that trickles bytes cannot stretch
    // the limit.
    if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) return {};
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return {};
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // On a socket MSG_NOSIGNAL turns a vanished reader into an error return instead of a signal. A
    // pipe answers ENOTSOCK and write takes over; either call may accept only part, so done counts
    // the bytes.
    const ssize_t put = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put < 0 && errno == ENOTSOCK) {
      const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (written <= 0) return false;
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

McpSession::McpSession(const std::vector<std::string>& arguments)
    : errorFile_(scratchFile("errors")) {
  int input[2], output[2];
  // Without close-on-exec the child would inherit the writing end of its own input and never see
  // that input end.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make pipes");
  const int err = openFile(errorFile_, O_WRONLY | O_TRUNC);
  // The child gets the reading end of input and the writing end of output. The parent closes its
  // copies of both afterwards, or it could not notice the child closing its output.
  pid_ = spawnMcp(arguments, input[0], output[1], err);
  ::close(input[0]);
  ::close(output[1]);
  ::close(err);
  toChild_ = input[1];
  fromChild_ = output[0];
}

McpSession::~McpSession() {
  if (pid_ > 0) finish();
  std::filesystem::remove(errorFile_);
}

std::string McpSession::request(const std::string& line) {
  if (!writeAll(toChild_, line + "\n")) return {};
  return readLine(fromChild_, pending_);
}

int McpSession::finish() {
  ::close(toChild_);
  // The input is closed before this wait, as its end tells the server to stop; the output stays
  // open so that last replies can still be written.
  const int code = waitForExit(pid_);
  ::close(fromChild_);
  // Marks the session as ended, so the destructor does not wait or close the pipes a second time.
  pid_ = -1;
  return code;
}

std::string McpSession::errors() const {
  return readFileBytes(errorFile_);
}

}  // namespace kv::test
