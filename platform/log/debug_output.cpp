/*
 * Writes the text to stderr by length, then flushes it.
 */
#include "platform/log/debug_output.h"

#include <cstdio>

namespace kv::platform {

void writeDebugOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kv::platform
