// The flat id set: linear probing from a multiplicative hash, deletion by shifting back.
#include "document/id_set.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kv {
namespace {

// Fibonacci hashing spreads ids that arrive in runs (1, 2, 3, ...) over the table.
constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
// Must be a power of two, as the probe mask and the hash shift depend on it.
constexpr std::size_t kMinSlots = 16;
// A kept table may be this many times larger than the ids it is given need.
constexpr std::size_t kMaxKeptSlack = 4;

// Doubling the count keeps the table at most half full: 8 ids fit in 16 slots, while 9 ask for 18
// and get 32.
std::size_t slotsFor(std::size_t count) {
  return std::bit_ceil(std::max(kMinSlots, 2 * count));
}

}  // namespace

IdSet::IdSet(IdSet&& other) noexcept
    : slots_(std::move(other.slots_)),
      size_(std::exchange(other.size_, 0)),
      hasZero_(std::exchange(other.hasZero_, false)) {
  other.slots_.clear();
}

IdSet& IdSet::operator=(IdSet&& other) noexcept {
  // Without this check a self-move would clear the set's own table.
  if (this == &other) return *this;
  slots_ = std::move(other.slots_);
  other.slots_.clear();
  size_ = std::exchange(other.size_, 0);
  hasZero_ = std::exchange(other.hasZero_, false);
  return *this;
}

IdSet& IdSet::operator=(std::initializer_list<std::uint64_t> ids) {
  *this = IdSet(ids);
  return *this;
}

std::size_t IdSet::homeSlot(std::uint64_t id) const {
  const int bits = std::countr_zero(slots_.size());
  // Takes the top bits of the product, as many as the slot index needs: 16 slots give 4 bits, a
  // shift by 60. The table must not be empty.
  return static_cast<std::size_t>((id * kHashMultiplier) >> (64 - bits));
}

std::size_t IdSet::findSlot(std::uint64_t id) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = homeSlot(id);
  // Ends because at least half the slots are free; callers check for an empty table first.
  while (slots_[slot] != 0 && slots_[slot] != id)
    slot = (slot + 1) & mask;
  return slot;
}

bool IdSet::contains(std::uint64_t id) const {
  if (id == 0) return hasZero_;
  return !slots_.empty() && slots_[findSlot(id)] == id;
}

bool IdSet::insert(std::uint64_t id) {
  if (id == 0) {
    if (hasZero_) return false;
    hasZero_ = true;
    ++size_;
    return true;
  }
  if (slots_.empty()) rehash(kMinSlots);
  std::size_t slot = findSlot(id);
  // Tested before the growth check, so adding an id already present never enlarges the table.
  if (slots_[slot] == id) return false;
  // With 16 slots and 8 ids, a ninth gives 18 > 16 and doubles the table. Every id moves then, so
  // the slot found before is stale and is looked up again.
  if (2 * (size_ + 1) > slots_.size()) {
    rehash(2 * slots_.size());
    slot = findSlot(id);
  }
  slots_[slot] = id;
  ++size_;
  return true;
}

bool IdSet::erase(std::uint64_t id) {
  if (id == 0) {
    if (!hasZero_) return false;
    hasZero_ = false;
    --size_;
    return true;
  }
  if (slots_.empty()) return false;
  std::size_t hole = findSlot(id);
  if (slots_[hole] != id) return false;
  // Later ids of the same run move back into the hole unless their home lies after it.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t next = (hole + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = homeSlot(slots_[next]);
    // Tells whether the home lies cyclically after the hole and up to next. With the hole at 3 and
    // next at 5, home 4 stays but home 3 moves; with the hole at 15 and next at 1, home 0 stays.
    // Moving an id before its home would hide it from findSlot.
    const bool staysPut =
        hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (staysPut) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = 0;
  --size_;
  return true;
}

void IdSet::clear() {
  slots_ = {};
  size_ = 0;
  hasZero_ = false;
}

void IdSet::reserve(std::size_t count) {
  const std::size_t wanted = slotsFor(count);
  if (wanted > slots_.size()) rehash(wanted);
}

void IdSet::resetFor(std::size_t count) {
  const std::size_t wanted = slotsFor(count);
  size_ = 0;
  hasZero_ = false;
  // For 100 ids the wanted size is 256, so a table of 256 to 1024 slots is reused.
  if (slots_.size() >= wanted && slots_.size() <= kMaxKeptSlack * wanted) {
    std::fill(slots_.begin(), slots_.end(), 0);
    return;
  }
  slots_.assign(wanted, 0);
}

void IdSet::rehash(std::size_t slotCount) {
  std::vector<std::uint64_t> old = std::exchange(slots_, std::vector<std::uint64_t>(slotCount, 0));
  for (const std::uint64_t id : old) {
    // The old ids are distinct, so each lands in a free slot and size_ stays as it is.
    if (id != 0) slots_[findSlot(id)] = id;
  }
}

}  // namespace kv
