// Backing room with memory on a thread of its own, a little ahead of the one writer that fills
// it in order, so that the writer does not take the page faults of fresh memory itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace kv::platform {

// The thread writes one byte into each whole page of [begin, end) that the writer has not
// claimed, never more than aheadBytes past the writer's last claim. Plain writes fault the pages
// in: populating them through the system call would hold the address-space lock meanwhile and
// stall every other thread that maps or unmaps memory.
//
// The room must hold nothing yet (the spare capacity of a list, say) and stay allocated while
// the object lives; the writer writes into it only below what it has claimed. Claims come from
// one thread at a time.
class PrefaultAhead {
 public:
  PrefaultAhead(char* begin, char* end, std::size_t aheadBytes);
  PrefaultAhead(const PrefaultAhead&) = delete;
  PrefaultAhead& operator=(const PrefaultAhead&) = delete;
  // Stops the thread and waits for it.
  ~PrefaultAhead();

  // Once it returns, the thread never again writes below end, and everything it wrote there
  // happened before; waits at most for the one page the thread may be writing.
  void claim(const char* end);

 private:
  void run();

  static constexpr std::uintptr_t kNoPage = UINTPTR_MAX;

  const std::uintptr_t begin_;
  const std::uintptr_t end_;
  const std::uintptr_t page_;
  const std::size_t aheadBytes_;
  // Where the writer's claims end; the thread writes no page that starts below it.
  std::atomic<std::uintptr_t> claimed_;
  // The page the thread is about to write, kNoPage when none.
  std::atomic<std::uintptr_t> next_{kNoPage};
  // The thread writes nothing below this again.
  std::atomic<std::uintptr_t> settled_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kv::platform
