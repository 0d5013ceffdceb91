// Backing rooms with memory on a thread of their own, a little ahead of the one writer that fills
// each room in order, so that the writer does not take the page faults of fresh memory itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

namespace kv::platform {

// The thread writes one byte into each whole page of a room that the writer has not claimed,
// never more than aheadBytes past the writer's last claim in that room. Plain writes fault the
// pages in: populating them through the system call would hold the address-space lock meanwhile
// and stall every other thread that maps or unmaps memory.
//
// A room must hold nothing yet (the spare capacity of a list, say) and stay allocated until it
// is released or the object is gone; the writer writes into it only below what it has claimed.
// Claims come from one thread at a time.
class PrefaultAhead {
 public:
  struct Room {
    char* begin = nullptr;
    char* end = nullptr;
  };

  PrefaultAhead(std::span<const Room> rooms, std::size_t aheadBytes);
  PrefaultAhead(const PrefaultAhead&) = delete;
  PrefaultAhead& operator=(const PrefaultAhead&) = delete;
  // Stops the thread and waits for it.
  ~PrefaultAhead();

  // Once it returns, the thread never again writes below end in the room, and everything it
  // wrote there happened before; waits at most for the one page the thread may be writing.
  void claim(std::size_t room, const char* end);
  // The thread leaves the room alone from now on, so that it may be freed or moved.
  void release(std::size_t room);

 private:
  static constexpr std::uintptr_t kNoPage = UINTPTR_MAX;

  struct Lane {
    std::uintptr_t begin = 0;  // the room's first whole page
    std::uintptr_t end = 0;    // past its last whole page
    // Where the writer's claims end; the thread writes no page that starts below it.
    std::atomic<std::uintptr_t> claimed{0};
    // The page the thread is about to write, kNoPage when none.
    std::atomic<std::uintptr_t> next{kNoPage};
    // The thread writes nothing below this again.
    std::atomic<std::uintptr_t> settled{0};
  };

  void claimUpTo(Lane& lane, std::uintptr_t end);
  void run();
  // Writes the next pages of the lane that its claim allows; false when it allows none.
  bool advance(Lane& lane, std::uintptr_t& page);

  std::size_t laneCount_ = 0;
  std::unique_ptr<Lane[]> lanes_;
  std::uintptr_t page_ = 0;
  std::size_t aheadBytes_ = 0;
  // Moves with every claim; the thread waits on it when no lane has work.
  std::atomic<std::uint32_t> claims_{0};
  std::thread thread_;
};

}  // namespace kv::platform
