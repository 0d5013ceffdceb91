// A set of root indices that hands its members back in ascending order: three levels of bit
// words, so that ordering a query's hundred hits among a million roots costs a few word
// operations a hit rather than a comparison sort.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kv {

class AscendingRootSet {
 public:
  // Makes room for every index below bound; the members stay as they are.
  void reserve(std::uint64_t bound);

  // index must lie below the reserved bound; inserting a member again changes nothing.
  void insert(std::uint32_t index) {
    leaves_[index >> 6] |= std::uint64_t{1} << (index & 63);
    groups_[index >> 12] |= std::uint64_t{1} << ((index >> 6) & 63);
    tops_[index >> 18] |= std::uint64_t{1} << ((index >> 12) & 63);
    lowestTop_ = std::min(lowestTop_, index >> 18);
    highestTop_ = std::max(highestTop_, index >> 18);
    ++insertions_;
  }

  // Appends the members to out in ascending order and leaves the set empty.
  void drainInto(std::vector<std::uint32_t>& out);

 private:
  std::vector<std::uint64_t> leaves_;  // bit b of word w: index 64w + b is a member
  std::vector<std::uint64_t> groups_;  // bit b of word w: leaf word 64w + b is not zero
  std::vector<std::uint64_t> tops_;    // bit b of word w: group word 64w + b is not zero
  // The top words that may be set; an empty set has lowestTop_ above highestTop_.
  std::uint32_t lowestTop_ = UINT32_MAX;
  std::uint32_t highestTop_ = 0;
  std::uint64_t insertions_ = 0;  // bounds the member count
};

}  // namespace kv
