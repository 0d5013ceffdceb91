// A child program started from an argument vector with pipes as its standard input and output,
// in its own process group, with bounded reads and a stop that leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

enum class PipeReadResult { Ok, EndOfStream, TimedOut, Failed };

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is the program path, run directly (no shell, no PATH search). Standard error is
  // shared with the caller. Fails when a child is already running or the spawn fails.
  bool start(const std::vector<std::string>& argv, std::string* reason = nullptr);

  // True while the child has not exited. An exited child stays unreaped until stop.
  bool running();

  // Waits up to timeout for the child to exit; true when it has (or nothing runs).
  bool waitForExit(std::chrono::milliseconds timeout);

  // Writes every byte to the child's standard input. A dead reader fails the call; it never
  // raises SIGPIPE in the caller.
  bool writeAll(const void* data, std::size_t count);

  // Reads exactly count bytes from the child's standard output within timeout overall; got,
  // when given, receives the number of bytes read, also on failure.
  PipeReadResult readExact(void* buffer, std::size_t count, std::chrono::milliseconds timeout,
                           std::size_t* got = nullptr);

  // Waits up to timeout for output and reads what is there, at most capacity bytes; got
  // receives the count. For replies of unknown length, read as they come.
  PipeReadResult readAvailable(void* buffer, std::size_t capacity,
                               std::chrono::milliseconds timeout, std::size_t& got);

  // Signals the end of input to the child.
  void closeInput();

  // Closes the child's standard input, waits up to grace for it to exit, then kills its
  // process group and reaps it. The exit code when the child ended by itself (128 + signal
  // for a signal), none when it had to be killed or nothing ran.
  std::optional<int> stop(std::chrono::milliseconds grace);

  pid_t pid() const { return pid_; }

 private:
  void closePipes();
  // With anyAmount, returns after the first read that brought bytes.
  PipeReadResult readInto(void* buffer, std::size_t count, std::chrono::milliseconds timeout,
                          std::size_t& done, bool anyAmount = false);

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

}  // namespace kv::platform
