#include "platform/log/debug_output.h"

#include <unistd.h>

#include <cerrno>

namespace kv::platform {

void writeDebugOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // Diagnostics never stop the program: a closed or full stderr loses the line.
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kv::platform
