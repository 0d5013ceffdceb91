#include "platform/compute/prefault_ahead.h"

#include <unistd.h>

namespace kv::platform {
namespace {

std::uintptr_t pageSize() {
  return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
}

std::uintptr_t pageUp(std::uintptr_t at, std::uintptr_t page) {
  return (at + page - 1) & ~(page - 1);
}

}  // namespace

PrefaultAhead::PrefaultAhead(char* begin, char* end, std::size_t aheadBytes)
    : begin_(pageUp(reinterpret_cast<std::uintptr_t>(begin), pageSize())),
      end_(reinterpret_cast<std::uintptr_t>(end) & ~(pageSize() - 1)),
      page_(pageSize()),
      aheadBytes_(aheadBytes),
      claimed_(reinterpret_cast<std::uintptr_t>(begin)),
      settled_(begin_) {
  if (begin_ >= end_ || aheadBytes_ == 0) {
    settled_ = UINTPTR_MAX;
    return;
  }
  thread_ = std::thread([this] { run(); });
}

PrefaultAhead::~PrefaultAhead() {
  if (!thread_.joinable()) return;
  // A claim of everything sends the thread to the end of the room.
  claimed_.store(UINTPTR_MAX);
  claimed_.notify_one();
  thread_.join();
}

void PrefaultAhead::claim(const char* end) {
  const auto at = reinterpret_cast<std::uintptr_t>(end);
  if (at <= claimed_.load(std::memory_order_relaxed)) return;
  claimed_.store(at);
  claimed_.notify_one();
  // The thread announces a page before it checks the claim, and the claim is stored before the
  // announcement is read: either the thread sees this claim and leaves the page, or the page
  // read here is the one it writes, and settling past it publishes the write.
  const std::uintptr_t next = next_.load();
  if (next == kNoPage || next >= at) return;
  while (settled_.load(std::memory_order_acquire) <= next)
    std::this_thread::yield();
}

void PrefaultAhead::run() {
  std::uintptr_t page = begin_;
  for (;;) {
    const std::uintptr_t claimed = claimed_.load();
    if (claimed >= end_) break;
    if (page < claimed) page = pageUp(claimed, page_);
    settled_.store(page, std::memory_order_release);
    if (page >= end_) break;
    if (page - claimed >= aheadBytes_) {
      claimed_.wait(claimed);
      continue;
    }
    next_.store(page);
    if (claimed_.load() > page) continue;
    *reinterpret_cast<volatile char*>(page) = 0;
    page += page_;
  }
  settled_.store(UINTPTR_MAX, std::memory_order_release);
}

}  // namespace kv::platform
