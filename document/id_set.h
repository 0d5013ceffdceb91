// A set of 64-bit ids in one flat table with open addressing: the document's selection sets,
// which a box selection of a million objects fills without an allocation per id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace kv {

class IdSet {
 public:
  IdSet() = default;
  IdSet(std::initializer_list<std::uint64_t> ids) : IdSet(ids.begin(), ids.end()) {}
  template <typename Iterator>
  IdSet(Iterator first, Iterator last) {
    if constexpr (std::forward_iterator<Iterator>)
      reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first)
      insert(*first);
  }
  IdSet(const IdSet&) = default;
  IdSet& operator=(const IdSet&) = default;
  // The source is left empty.
  IdSet(IdSet&& other) noexcept;
  IdSet& operator=(IdSet&& other) noexcept;
  IdSet& operator=(std::initializer_list<std::uint64_t> ids);

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  bool contains(std::uint64_t id) const;
  // True when the id was not in the set yet.
  bool insert(std::uint64_t id);
  // True when the id was in the set.
  bool erase(std::uint64_t id);
  // Empties the set and gives its table back.
  void clear();
  // Makes the set hold the ids of the range. The table is kept and cleared in place when it is
  // not much larger than the ids need, so that replacing a selection again and again does not
  // allocate and touch a fresh table each time.
  template <typename Iterator>
  void assign(Iterator first, Iterator last);
  // Room for that many ids without growing the table.
  void reserve(std::size_t count);

 private:
  // Empties the set, keeping a table of the size count ids want when it has one of at most
  // kMaxKeptSlack times that size.
  void resetFor(std::size_t count);
  std::size_t homeSlot(std::uint64_t id) const;
  // The slot holding the id, else the empty slot where it would go.
  std::size_t findSlot(std::uint64_t id) const;
  void rehash(std::size_t slotCount);

  // A power of two of slots, at most half of them used; 0 marks an empty slot, so id 0 is kept
  // in its own flag.
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
  bool hasZero_ = false;
};

template <typename Iterator>
void IdSet::assign(Iterator first, Iterator last) {
  std::size_t count = 0;
  if constexpr (std::forward_iterator<Iterator>)
    count = static_cast<std::size_t>(std::distance(first, last));
  resetFor(count);
  for (; first != last; ++first)
    insert(*first);
}

}  // namespace kv
