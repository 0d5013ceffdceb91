// Diagnostic lines that switches and failed start-up steps write: standard error, unbuffered.
#pragma once

#include <string_view>

namespace kv::platform {

// Writes the text as given (callers end their lines with "\n").
void writeDebugOutput(std::string_view text);

}  // namespace kv::platform
