// Where the record of each live entity id lies: a slot per id for the dense run of ids the store
// hands out, and a hash map beside it for ids far from that run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/store/entity_records.h"

namespace kv {

// Ids are handed out in ascending order from 1 and never again once erased, so nearly every id
// of a store falls in one run that a plain list indexed by id holds: adding is an append and a
// look-up is one read, where a node map would allocate per id and chase a pointer per look-up.
// An id that would leave the list more than half empty (a sparse stored id, say) goes to the
// map, so no id can make the list grow past twice the live ids and a constant.
class EntityIdIndex {
 public:
  using value_type = std::pair<std::uint64_t, EntityRef>;

  // Visits the ids of the list in ascending order, then those of the map in its order. It reads
  // a copy of the entry it stands on, which the next step replaces; it is valid until the index
  // changes.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EntityIdIndex::value_type;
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
    friend class EntityIdIndex;
    using SpareIterator = std::unordered_map<std::uint64_t, EntityRef>::const_iterator;

    const_iterator(const EntityIdIndex* owner, std::size_t slot, SpareIterator spare);
    // Moves to the first live slot at or after slot_, or into the map, and loads current_.
    void settle();

    const EntityIdIndex* owner_ = nullptr;
    // The slot visited, or the list's size once the visit is in the map.
    std::size_t slot_ = 0;
    SpareIterator spare_;
    value_type current_;
  };

  std::size_t size() const { return listLive_ + spare_.size(); }
  bool empty() const { return size() == 0; }
  bool contains(std::uint64_t id) const { return lookUp(id) != nullptr; }
  const_iterator find(std::uint64_t id) const;
  const_iterator begin() const;
  const_iterator end() const;

  // Throws std::out_of_range "entity id not in the index" for an id that is not live.
  const EntityRef& at(std::uint64_t id) const;
  EntityRef& at(std::uint64_t id) { return const_cast<EntityRef&>(std::as_const(*this).at(id)); }
  // The id's place, made live with an empty reference when it was not.
  EntityRef& operator[](std::uint64_t id);
  // Adds the id unless it is live already; true when it was added.
  bool emplace(std::uint64_t id, EntityRef ref);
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

  // The same live ids with the same references, wherever each index keeps them.
  friend bool operator==(const EntityIdIndex& a, const EntityIdIndex& b);

 private:
  // Growth that a few ids ahead of the run may always take, whatever the live count.
  static constexpr std::uint64_t kListSlack = 4096;

  bool inList(std::uint64_t id) const { return id < slots_.size(); }
  // The live id's reference where the index keeps it, or null.
  const EntityRef* lookUp(std::uint64_t id) const;
  // Makes an id that is not live live, with an empty reference, in the list when it may hold it.
  EntityRef& add(std::uint64_t id);
  bool liveInList(std::uint64_t id) const { return ((liveBits_[id >> 6] >> (id & 63)) & 1) != 0; }
  // Whether the list may grow to hold the id.
  bool listMayReach(std::uint64_t id) const;
  // Grows the list to hold the id, taking over the ids of the map that the new slots cover.
  void growListTo(std::uint64_t id);
  // A dead slot of the list made live with an empty reference.
  EntityRef& makeLiveInList(std::uint64_t id);

  std::vector<EntityRef> slots_;
  std::vector<std::uint64_t> liveBits_;
  std::size_t listLive_ = 0;
  std::unordered_map<std::uint64_t, EntityRef> spare_;
};

}  // namespace kv
