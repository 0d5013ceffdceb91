// Entry indices of one box query put in ascending order: a radix sort when they are few
// beside the entry count, marks in a bit set when they are many.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace kv::internal {

// Entry indexes marked by a query and handed back in ascending order, each once. The summary
// bit of a word says it holds marks, so handing back visits and clears only what was marked and
// the set is clear again for the next query without a pass over all entries.
class EntryMarks {
 public:
  void prepare(std::uint64_t entries);
  void mark(std::uint64_t i) {
    const std::uint64_t word = i / 64;
    words_[word] |= std::uint64_t{1} << (i % 64);
    summary_[word / 64] |= std::uint64_t{1} << (word % 64);
  }
  // Calls visit for each marked index, ascending, and clears the marks. Should visit throw, the
  // marks not handed back yet stay until clear().
  template <typename Visit>
  void drain(Visit visit);
  void clear();

 private:
  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> summary_;
};

// Sorts distinct entry indices, each below the entry count, ascending. The marks touch a word
// per hit scattered over entryCount / 8 bytes; the radix sort works in buffers the size of the
// hits, so it wins until the hits fill a good share of the words.
class AscendingEntries {
 public:
  void sort(std::vector<std::uint32_t>& entries, std::uint64_t entryCount);

 private:
  void radixSort(std::vector<std::uint32_t>& entries, std::uint64_t entryCount);

  EntryMarks marks_;
  std::vector<std::uint32_t> scratch_;
  std::vector<std::uint32_t> counts_;
};

template <typename Visit>
void EntryMarks::drain(Visit visit) {
  for (std::size_t s = 0; s < summary_.size(); ++s) {
    for (std::uint64_t words = std::exchange(summary_[s], 0); words != 0; words &= words - 1) {
      const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(words));
      for (std::uint64_t bits = std::exchange(words_[w], 0); bits != 0; bits &= bits - 1)
        visit(w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)));
    }
  }
}

}  // namespace kv::internal
