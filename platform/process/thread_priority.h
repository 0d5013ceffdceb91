// Background threads that must not compete with the window's thread.
#pragma once

namespace kv::platform {

// Gives the calling thread a lower scheduling priority (nice +5); false when refused.
bool lowerCurrentThreadPriority();

}  // namespace kv::platform
