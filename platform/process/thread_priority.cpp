// Thread priority through the per-thread nice value that Linux keeps for every thread id.
#include "platform/process/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace kv::platform {

namespace {

// Below normal without starving the thread.
constexpr int kBackgroundNiceStep = 5;

}  // namespace

bool lowerCurrentThreadPriority() {
  const id_t thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return false;
  return ::setpriority(PRIO_PROCESS, thread, current + kBackgroundNiceStep) == 0;
}

}  // namespace kv::platform
