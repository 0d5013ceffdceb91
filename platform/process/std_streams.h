// Exact reads from standard input and writes to standard output for programs that speak a
// binary protocol on their standard streams, and the SIGPIPE setting such programs need.
#pragma once

#include <cstddef>

namespace kv::platform {

// Reads exactly count bytes from descriptor 0; false on end of input, a short read or an error.
bool readStdinExact(void* buffer, std::size_t count);

// Writes exactly count bytes to descriptor 1; false when the reader is gone or on an error.
bool writeStdoutAll(const void* data, std::size_t count);

// A vanished peer must show up as a failed write, not as a silent death by signal.
void ignoreBrokenPipeSignal();

}  // namespace kv::platform
