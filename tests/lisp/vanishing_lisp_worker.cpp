// A stand-in for the LISP worker that ends, or breaks a pipe, at a chosen point of the exchange,
// so that client tests decide which of its calls meets the loss first. The client starts it
// without arguments, so the point comes from KV_VANISHING_WORKER_MODE.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "lisp/lisp_frame_protocol.h"

namespace {

bool readExactly(char* buffer, std::size_t count) {
  while (count > 0) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, count);
    if (got <= 0) return false;
    buffer += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeExactly(const char* buffer, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, buffer, count);
    if (put <= 0) return false;
    buffer += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

// A handshake header sent back unchanged is a valid reply: magic, version and sequence match,
// status 0, no payload.
bool answerHandshake() {
  char header[kv::kLispFrameHeaderSize];
  return readExactly(header, sizeof header) && writeExactly(header, sizeof header);
}

}  // namespace

int main() {
  const char* mode = std::getenv("KV_VANISHING_WORKER_MODE");
  if (!mode) return 2;
  char header[kv::kLispFrameHeaderSize];
  char byte = 0;
  if (std::strcmp(mode, "close-input") == 0) {
    ::close(STDIN_FILENO);
  } else if (std::strcmp(mode, "read-request") == 0) {
    // Blocks until the request is written, so the client's write always succeeds.
    readExactly(header, sizeof header);
  } else if (std::strcmp(mode, "answer-handshake") == 0) {
    answerHandshake();
  } else if (std::strcmp(mode, "answer-handshake-then-read-a-byte") == 0) {
    // Still running until the next request starts to arrive, then gone before it is read.
    if (answerHandshake()) readExactly(&byte, 1);
  } else if (std::strcmp(mode, "close-output-and-wait") == 0) {
    // Alive with a broken output pipe until its input ends, which only stopping it does.
    ::close(STDOUT_FILENO);
    while (::read(STDIN_FILENO, header, sizeof header) > 0) {
    }
  } else {
    return 2;
  }
  return 0;
}
