// Growing and draining the three bit levels of a set of root indices.
#include "dwg/semantic/internal/ascending_root_set.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kv {
namespace {

// Sizes the three levels together and drains them from the top down, so that only words holding
// members are visited and each is cleared as it is read.
constexpr std::uint64_t kWordBits = 64;

std::size_t wordsFor(std::uint64_t bits) {
  return static_cast<std::size_t>((bits + kWordBits - 1) / kWordBits);
}

}  // namespace

void AscendingRootSet::reserve(std::uint64_t bound) {
  const std::size_t leaves = wordsFor(bound);
  // A bound that already fits changes nothing. A bound of 100 needs 2 leaf words, 1 group word and
  // 1 top word.
  if (leaves <= leaves_.size()) return;
  leaves_.resize(leaves, 0);
  groups_.resize(wordsFor(leaves), 0);
  tops_.resize(wordsFor(groups_.size()), 0);
}

void AscendingRootSet::drainInto(std::vector<std::uint32_t>& out) {
  const std::size_t first = out.size();
  // insertions_ counts repeats too: after inserting 5, 5 and 9 this makes room for three, two are
  // written and the last resize trims the third.
  out.resize(first + insertions_);
  std::uint32_t* next = out.data() + first;
  for (std::uint32_t t = lowestTop_; t <= highestTop_; ++t) {
    // Taking the lowest set bit first, at each level, gives the ascending order.
    for (std::uint64_t top = std::exchange(tops_[t], 0); top != 0; top &= top - 1) {
      const std::uint64_t g = t * kWordBits + static_cast<std::uint64_t>(std::countr_zero(top));
      for (std::uint64_t group = std::exchange(groups_[g], 0); group != 0; group &= group - 1) {
        const std::uint64_t l = g * kWordBits + static_cast<std::uint64_t>(std::countr_zero(group));
        for (std::uint64_t leaf = std::exchange(leaves_[l], 0); leaf != 0; leaf &= leaf - 1)
          *next++ = static_cast<std::uint32_t>(l * kWordBits +
                                               static_cast<std::uint64_t>(std::countr_zero(leaf)));
      }
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  lowestTop_ = UINT32_MAX;
  highestTop_ = 0;
  insertions_ = 0;
}

}  // namespace kv
