// A map from ids to values that keeps a slot per id for the dense run of ids handed out in
// order, and a hash map beside it for ids far from that run.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

// What at() says of an id that is not live, for an index that names no message of its own.
inline constexpr char kIdNotInIndex[] = "id not in the index";

// Ids are handed out in ascending order from 1 and never again once erased, so nearly every id
// falls in one run that a plain list indexed by id holds: adding is an append and a look-up is
// one read, where a node map would allocate per id and chase a pointer per look-up. An id that
// would leave the list more than half empty (a sparse stored id, say) goes to the map, so no id
// can make the list grow past twice the live ids and a constant. Value is default-constructible
// and copyable; a slot starts as Value{} each time its id is made live.
template <typename Value, const char* kMissingIdMessage = kIdNotInIndex>
class IdSlotIndex {
 public:
  using value_type = std::pair<std::uint64_t, Value>;

  // Visits the ids of the list in ascending order, then those of the map in its order. It reads
  // a copy of the entry it stands on, which the next step replaces; it is valid until the index
  // changes.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = IdSlotIndex::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return current_; }
    pointer operator->() const { return &current_; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.owner_ == b.owner_ && a.slot_ == b.slot_ && a.spare_ == b.spare_;
    }

   private:
    friend class IdSlotIndex;
    using SpareIterator = typename std::unordered_map<std::uint64_t, Value>::const_iterator;

    const_iterator(const IdSlotIndex* owner, std::size_t slot, SpareIterator spare);
    // Moves to the first live slot at or after slot_, or into the map, and loads current_.
    void settle();

    const IdSlotIndex* owner_ = nullptr;
    // The slot visited, or the list's size once the visit is in the map.
    std::size_t slot_ = 0;
    SpareIterator spare_;
    value_type current_;
  };

  std::size_t size() const { return listLive_ + spare_.size(); }
  bool empty() const { return size() == 0; }
  bool contains(std::uint64_t id) const { return lookUp(id) != nullptr; }
  // The live id's value where the index keeps it, or null; valid until the index changes.
  const Value* lookUp(std::uint64_t id) const;
  Value* lookUp(std::uint64_t id) { return const_cast<Value*>(std::as_const(*this).lookUp(id)); }
  const_iterator find(std::uint64_t id) const;
  const_iterator begin() const;
  const_iterator end() const;

  // Throws std::out_of_range with kMissingIdMessage for an id that is not live.
  const Value& at(std::uint64_t id) const;
  Value& at(std::uint64_t id) { return const_cast<Value&>(std::as_const(*this).at(id)); }
  // The id's place, made live with Value{} when it was not.
  Value& operator[](std::uint64_t id);
  // Adds the id unless it is live already; true when it was added.
  bool emplace(std::uint64_t id, Value value);
  // How many ids were erased: 0 or 1.
  std::size_t erase(std::uint64_t id);
  // Forgets every id; the list keeps its room.
  void clear();
  // Room for ids up to count without growing the list again.
  void reserve(std::size_t count);
  // Replaces ids with the live ids in ascending order.
  void sortedIds(std::vector<std::uint64_t>& ids) const;
  // What the index holds on the heap, for memory reports.
  std::size_t heapBytes() const;

  // The same live ids with the same values, wherever each index keeps them.
  friend bool operator==(const IdSlotIndex& a, const IdSlotIndex& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [id, value] : a) {
      const Value* found = b.lookUp(id);
      if (found == nullptr || *found != value) return false;
    }
    return true;
  }

 private:
  // Growth that a few ids ahead of the run may always take, whatever the live count.
  static constexpr std::uint64_t kListSlack = 4096;

  bool inList(std::uint64_t id) const { return id < slots_.size(); }
  // Makes an id that is not live live, with Value{}, in the list when it may hold it.
  Value& add(std::uint64_t id);
  bool liveInList(std::uint64_t id) const { return ((liveBits_[id >> 6] >> (id & 63)) & 1) != 0; }
  // Whether the list may grow to hold the id.
  bool listMayReach(std::uint64_t id) const;
  // Grows the list to hold the id, taking over the ids of the map that the new slots cover.
  void growListTo(std::uint64_t id);
  // A dead slot of the list made live with Value{}.
  Value& makeLiveInList(std::uint64_t id);

  std::vector<Value> slots_;
  std::vector<std::uint64_t> liveBits_;
  std::size_t listLive_ = 0;
  std::unordered_map<std::uint64_t, Value> spare_;
};

template <typename Value, const char* kMissingIdMessage>
IdSlotIndex<Value, kMissingIdMessage>::const_iterator::const_iterator(const IdSlotIndex* owner,
                                                                      std::size_t slot,
                                                                      SpareIterator spare)
    : owner_(owner), slot_(slot), spare_(spare) {
  settle();
}

template <typename Value, const char* kMissingIdMessage>
void IdSlotIndex<Value, kMissingIdMessage>::const_iterator::settle() {
  const std::size_t slotCount = owner_->slots_.size();
  if (slot_ < slotCount) {
    const std::vector<std::uint64_t>& bits = owner_->liveBits_;
    std::size_t word = slot_ >> 6;
    std::uint64_t live = bits[word] & (~std::uint64_t{0} << (slot_ & 63));
    while (live == 0 && ++word < bits.size())
      live = bits[word];
    if (live != 0) {
      slot_ = word * 64 + static_cast<std::size_t>(std::countr_zero(live));
      current_ = {slot_, owner_->slots_[slot_]};
      return;
    }
    slot_ = slotCount;
  }
  if (spare_ != owner_->spare_.end()) current_ = *spare_;
}

template <typename Value, const char* kMissingIdMessage>
auto IdSlotIndex<Value, kMissingIdMessage>::const_iterator::operator++() -> const_iterator& {
  if (slot_ < owner_->slots_.size()) {
    ++slot_;
  } else {
    ++spare_;
  }
  settle();
  return *this;
}

template <typename Value, const char* kMissingIdMessage>
const Value* IdSlotIndex<Value, kMissingIdMessage>::lookUp(std::uint64_t id) const {
  // The map holds no id below the list's end.
  if (inList(id)) return liveInList(id) ? &slots_[id] : nullptr;
  const auto found = spare_.find(id);
  return found == spare_.end() ? nullptr : &found->second;
}

template <typename Value, const char* kMissingIdMessage>
auto IdSlotIndex<Value, kMissingIdMessage>::find(std::uint64_t id) const -> const_iterator {
  if (inList(id)) return liveInList(id) ? const_iterator(this, id, spare_.begin()) : end();
  const auto found = spare_.find(id);
  return found == spare_.end() ? end() : const_iterator(this, slots_.size(), found);
}

template <typename Value, const char* kMissingIdMessage>
auto IdSlotIndex<Value, kMissingIdMessage>::begin() const -> const_iterator {
  return const_iterator(this, 0, spare_.begin());
}

template <typename Value, const char* kMissingIdMessage>
auto IdSlotIndex<Value, kMissingIdMessage>::end() const -> const_iterator {
  return const_iterator(this, slots_.size(), spare_.end());
}

template <typename Value, const char* kMissingIdMessage>
const Value& IdSlotIndex<Value, kMissingIdMessage>::at(std::uint64_t id) const {
  if (const Value* value = lookUp(id)) return *value;
  throw std::out_of_range(kMissingIdMessage);
}

template <typename Value, const char* kMissingIdMessage>
Value& IdSlotIndex<Value, kMissingIdMessage>::operator[](std::uint64_t id) {
  if (Value* value = lookUp(id)) return *value;
  return add(id);
}

template <typename Value, const char* kMissingIdMessage>
bool IdSlotIndex<Value, kMissingIdMessage>::emplace(std::uint64_t id, Value value) {
  if (lookUp(id) != nullptr) return false;
  add(id) = std::move(value);
  return true;
}

template <typename Value, const char* kMissingIdMessage>
std::size_t IdSlotIndex<Value, kMissingIdMessage>::erase(std::uint64_t id) {
  if (!inList(id)) return spare_.erase(id);
  if (!liveInList(id)) return 0;
  liveBits_[id >> 6] &= ~(std::uint64_t{1} << (id & 63));
  --listLive_;
  return 1;
}

template <typename Value, const char* kMissingIdMessage>
void IdSlotIndex<Value, kMissingIdMessage>::clear() {
  slots_.clear();
  liveBits_.clear();
  listLive_ = 0;
  spare_.clear();
}

template <typename Value, const char* kMissingIdMessage>
void IdSlotIndex<Value, kMissingIdMessage>::reserve(std::size_t count) {
  if (count >= slots_.max_size()) return;
  slots_.reserve(count + 1);
  liveBits_.reserve(count / 64 + 1);
}

template <typename Value, const char* kMissingIdMessage>
void IdSlotIndex<Value, kMissingIdMessage>::sortedIds(std::vector<std::uint64_t>& ids) const {
  ids.clear();
  ids.reserve(size());
  for (std::size_t word = 0; word < liveBits_.size(); ++word) {
    for (std::uint64_t live = liveBits_[word]; live != 0; live &= live - 1)
      ids.push_back(word * 64 + static_cast<std::uint64_t>(std::countr_zero(live)));
  }
  // The map's ids all lie past the list's, so only they need sorting.
  const auto listed = static_cast<std::ptrdiff_t>(ids.size());
  for (const auto& entry : spare_)
    ids.push_back(entry.first);
  std::sort(ids.begin() + listed, ids.end());
}

template <typename Value, const char* kMissingIdMessage>
std::size_t IdSlotIndex<Value, kMissingIdMessage>::heapBytes() const {
  constexpr std::size_t kSpareNodeBytes =
      sizeof(void*) + sizeof(std::pair<const std::uint64_t, Value>);
  return slots_.capacity() * sizeof(Value) + liveBits_.capacity() * sizeof(std::uint64_t) +
         spare_.bucket_count() * sizeof(void*) + spare_.size() * kSpareNodeBytes;
}

template <typename Value, const char* kMissingIdMessage>
bool IdSlotIndex<Value, kMissingIdMessage>::listMayReach(std::uint64_t id) const {
  // Slots up to id, at least half of them live once this one is, beyond the slack.
  return id < 2 * (std::uint64_t{listLive_} + 1) + kListSlack;
}

template <typename Value, const char* kMissingIdMessage>
Value& IdSlotIndex<Value, kMissingIdMessage>::add(std::uint64_t id) {
  if (inList(id)) return makeLiveInList(id);
  if (!listMayReach(id)) return spare_[id];
  growListTo(id);
  return makeLiveInList(id);
}

template <typename Value, const char* kMissingIdMessage>
void IdSlotIndex<Value, kMissingIdMessage>::growListTo(std::uint64_t id) {
  const std::size_t first = slots_.size();
  slots_.resize(id + 1);
  liveBits_.resize(id / 64 + 1);
  if (spare_.empty()) return;
  for (std::uint64_t covered = first; covered <= id; ++covered) {
    const auto found = spare_.find(covered);
    if (found == spare_.end()) continue;
    makeLiveInList(covered) = std::move(found->second);
    spare_.erase(found);
  }
}

template <typename Value, const char* kMissingIdMessage>
Value& IdSlotIndex<Value, kMissingIdMessage>::makeLiveInList(std::uint64_t id) {
  liveBits_[id >> 6] |= std::uint64_t{1} << (id & 63);
  ++listLive_;
  slots_[id] = Value{};
  return slots_[id];
}

}  // namespace kv
