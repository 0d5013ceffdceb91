// Exact reads from standard input and writes to standard output for programs that speak a
// binary protocol on their standard streams, and the SIGPIPE setting such programs need.
#pragma once

#include <cstddef>

namespace kv::platform {

// Reads exactly count bytes from descriptor 0; false on end of input, a short read or an error.
bool readStdinExact(void* buffer, std::size_t count);

// Reads what is there, up to capacity bytes, from descriptor 0, waiting when it is empty (also
// when it is non-blocking). The count read, 0 at the end of input, -1 with errno on an error.
long readStdinSome(void* buffer, std::size_t capacity);

// Writes exactly count bytes to descriptor 1, waiting out a full non-blocking one; false when the
// reader is gone or on an error.
bool writeStdoutAll(const void* data, std::size_t count);

// A vanished peer must show up as a failed write, not as a silent death by signal.
void ignoreBrokenPipeSignal();

}  // namespace kv::platform
