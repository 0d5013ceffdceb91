// Backing room with memory before it is written, and giving it back once it is read no more: a
// large list written on one thread takes its page faults one at a time, where threads populating
// parts of the room first take them side by side.
#pragma once

#include <cstddef>

namespace kv::platform {

// Asks the system to back the whole pages inside [data, data + bytes) with memory now, as a
// first write would, leaving what they hold unchanged; for room reserved but not yet written.
// False where the system declines (a kernel without the request); the room is still writable.
bool populateForWrite(void* data, std::size_t bytes);

// Gives the whole pages inside [data, data + bytes) back to the system, for room whose contents
// are never read again: the memory stops counting at once, and the pages read as zero if touched
// later. The partial pages at the ends keep their bytes. False where the system declines.
bool releasePages(void* data, std::size_t bytes);

}  // namespace kv::platform
