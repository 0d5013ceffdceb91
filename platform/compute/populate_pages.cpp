#include "platform/compute/populate_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kv::platform {

namespace {

// madvise over the whole pages inside the range; true for a range without one.
bool adviseWholePages(void* data, std::size_t bytes, int advice) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + bytes) & ~(page - 1);
  if (data == nullptr || end <= first) return true;
  return madvise(reinterpret_cast<void*>(first), end - first, advice) == 0;
}

}  // namespace

bool populateForWrite(void* data, std::size_t bytes) {
  return adviseWholePages(data, bytes, MADV_POPULATE_WRITE);
}

bool releasePages(void* data, std::size_t bytes) {
  return adviseWholePages(data, bytes, MADV_DONTNEED);
}

}  // namespace kv::platform
