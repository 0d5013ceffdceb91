// The diagnostic channel that profiling switches write to: standard error.
#pragma once

#include <string_view>

namespace kv::platform {

// Writes the text with one write call, so lines of several threads do not interleave.
void writeDebugOutput(std::string_view text);

}  // namespace kv::platform
