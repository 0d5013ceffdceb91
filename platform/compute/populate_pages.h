// Backing room with memory before it is written: a large list written on one thread takes its
// page faults one at a time, where threads populating parts of the room first take them side by
// side.
#pragma once

#include <cstddef>

namespace kv::platform {

// Asks the system to back the whole pages inside [data, data + bytes) with memory now, as a
// first write would, leaving what they hold unchanged; for room reserved but not yet written.
// False where the system declines (a kernel without the request); the room is still writable.
bool populateForWrite(void* data, std::size_t bytes);

}  // namespace kv::platform
