// Exact reads from standard input and writes to standard output for programs that speak a
// binary protocol on their standard streams.
#include "platform/process/std_streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace kv::platform {

namespace {

// One system call moves at most this many bytes, the largest count every platform accepts.
constexpr std::size_t kMaxStreamChunk = 0x7FFFFFFF;

// After EAGAIN on a non-blocking descriptor: blocks until it is ready for events.
void waitReady(int fd, short events) {
  pollfd watched{fd, events, 0};
  while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

long readStdinSome(void* buffer, std::size_t capacity) {
  const std::size_t chunk = capacity < kMaxStreamChunk ? capacity : kMaxStreamChunk;
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, chunk);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    waitReady(STDIN_FILENO, POLLIN);
  }
}

bool readStdinExact(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t chunk = count - done < kMaxStreamChunk ? count - done : kMaxStreamChunk;
    const ssize_t got = ::read(STDIN_FILENO, out + done, chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool writeStdoutAll(const void* data, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t chunk = count - done < kMaxStreamChunk ? count - done : kMaxStreamChunk;
    const ssize_t put = ::write(STDOUT_FILENO, in + done, chunk);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitReady(STDOUT_FILENO, POLLOUT);
      continue;
    }
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void ignoreBrokenPipeSignal() {
  struct sigaction action = {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace kv::platform
