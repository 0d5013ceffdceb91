#include "platform/compute/prefault_ahead.h"

#include <unistd.h>

#include <vector>

namespace kv::platform {
namespace {

// Pages written in one lane before the thread turns to the next, so that every room keeps
// ahead of its writer.
constexpr int kPagesPerTurn = 16;

std::uintptr_t pageUp(std::uintptr_t at, std::uintptr_t page) {
  return (at + page - 1) & ~(page - 1);
}

}  // namespace

PrefaultAhead::PrefaultAhead(std::span<const Room> rooms, std::size_t aheadBytes)
    : laneCount_(rooms.size()),
      lanes_(std::make_unique<Lane[]>(rooms.size())),
      page_(static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE))),
      aheadBytes_(aheadBytes) {
  bool work = false;
  for (std::size_t r = 0; r < laneCount_; ++r) {
    Lane& lane = lanes_[r];
    const auto begin = reinterpret_cast<std::uintptr_t>(rooms[r].begin);
    lane.begin = pageUp(begin, page_);
    lane.end = reinterpret_cast<std::uintptr_t>(rooms[r].end) & ~(page_ - 1);
    const bool empty = lane.begin >= lane.end || aheadBytes_ == 0;
    lane.claimed = empty ? UINTPTR_MAX : begin;
    lane.settled = empty ? UINTPTR_MAX : lane.begin;
    work |= !empty;
  }
  if (work) thread_ = std::thread([this] { run(); });
}

PrefaultAhead::~PrefaultAhead() {
  if (!thread_.joinable()) return;
  // A claim of everything sends the thread past every room.
  for (std::size_t r = 0; r < laneCount_; ++r)
    lanes_[r].claimed.store(UINTPTR_MAX);
  claims_.fetch_add(1);
  claims_.notify_one();
  thread_.join();
}

void PrefaultAhead::claim(std::size_t room, const char* end) {
  claimUpTo(lanes_[room], reinterpret_cast<std::uintptr_t>(end));
}

void PrefaultAhead::release(std::size_t room) {
  claimUpTo(lanes_[room], UINTPTR_MAX);
}

void PrefaultAhead::claimUpTo(Lane& lane, std::uintptr_t end) {
  if (end <= lane.claimed.load(std::memory_order_relaxed)) return;
  lane.claimed.store(end);
  claims_.fetch_add(1);
  claims_.notify_one();
  // The thread announces a page before it checks the claim, and the claim is stored before the
  // announcement is read: either the thread sees this claim and leaves the page, or the page
  // read here is the one it writes, and settling past it publishes the write.
  const std::uintptr_t next = lane.next.load();
  if (next == kNoPage || next >= end) return;
  while (lane.settled.load(std::memory_order_acquire) <= next)
    std::this_thread::yield();
}

bool PrefaultAhead::advance(Lane& lane, std::uintptr_t& page) {
  const std::uintptr_t claimed = lane.claimed.load();
  if (claimed >= lane.end) {
    lane.settled.store(UINTPTR_MAX, std::memory_order_release);
    return false;
  }
  if (page < claimed) page = pageUp(claimed, page_);
  lane.settled.store(page, std::memory_order_release);
  bool wrote = false;
  for (int turn = 0; turn < kPagesPerTurn; ++turn) {
    if (page >= lane.end || page - claimed >= aheadBytes_) break;
    lane.next.store(page);
    if (lane.claimed.load() > page) return true;  // taken meanwhile: settled on the next look
    *reinterpret_cast<volatile char*>(page) = 0;
    page += page_;
    lane.settled.store(page, std::memory_order_release);
    wrote = true;
  }
  return wrote;
}

void PrefaultAhead::run() {
  std::vector<std::uintptr_t> pages(laneCount_);
  for (std::size_t r = 0; r < laneCount_; ++r)
    pages[r] = lanes_[r].begin;
  for (;;) {
    const std::uint32_t seen = claims_.load();
    bool worked = false;
    bool open = false;
    for (std::size_t r = 0; r < laneCount_; ++r) {
      worked |= advance(lanes_[r], pages[r]);
      open |= lanes_[r].claimed.load(std::memory_order_relaxed) < lanes_[r].end &&
              pages[r] < lanes_[r].end;
    }
    if (!open) break;
    if (!worked) claims_.wait(seen);
  }
  for (std::size_t r = 0; r < laneCount_; ++r)
    lanes_[r].settled.store(UINTPTR_MAX, std::memory_order_release);
}

}  // namespace kv::platform
