// The two ways of ordering a query's entry indices and the choice between them.
#include "core/store/internal/ascending_entries.h"

#include <algorithm>

namespace kv::internal {
namespace {

// Below this many entries a comparison sort beats clearing and summing the radix counts.
constexpr std::size_t kMinRadixEntries = 128;
// From one hit per this many entries on, the marks touch most words anyway and win.
constexpr std::uint64_t kMarksEntriesPerHit = 16;
// Digits of at most 11 bits keep each pass's counts within 8 KiB.
constexpr int kMaxDigitBits = 11;

// Least significant digit first, with the pass count fixed so that the digit loops unroll; all
// passes' counts come from one read of the entries.
template <int Passes>
void radixPasses(std::vector<std::uint32_t>& entries, std::vector<std::uint32_t>& scratch,
                 std::vector<std::uint32_t>& counts, int digitBits) {
  const std::size_t buckets = std::size_t{1} << digitBits;
  const auto mask = static_cast<std::uint32_t>(buckets - 1);
  counts.assign(buckets * Passes, 0);
  std::uint32_t* const count = counts.data();
  for (const std::uint32_t e : entries) {
    for (int p = 0; p < Passes; ++p)
      ++count[static_cast<std::size_t>(p) * buckets + ((e >> (p * digitBits)) & mask)];
  }
  for (int p = 0; p < Passes; ++p) {
    std::uint32_t start = 0;
    for (std::size_t d = 0; d < buckets; ++d)
      start += std::exchange(count[static_cast<std::size_t>(p) * buckets + d], start);
  }
  scratch.resize(entries.size());
  for (int p = 0; p < Passes; ++p) {
    std::uint32_t* const starts = count + static_cast<std::size_t>(p) * buckets;
    std::uint32_t* const to = scratch.data();
    const int shift = p * digitBits;
    for (const std::uint32_t e : entries)
      to[starts[(e >> shift) & mask]++] = e;
    entries.swap(scratch);
  }
}

}  // namespace

void EntryMarks::prepare(std::uint64_t entries) {
  const std::size_t words = static_cast<std::size_t>((entries + 63) / 64);
  if (words_.size() < words) words_.resize(words, 0);
  if (summary_.size() < (words + 63) / 64) summary_.resize((words + 63) / 64, 0);
}

void EntryMarks::clear() {
  std::fill(words_.begin(), words_.end(), 0);
  std::fill(summary_.begin(), summary_.end(), 0);
}

void AscendingEntries::sort(std::vector<std::uint32_t>& entries, std::uint64_t entryCount) {
  if (entries.size() < kMinRadixEntries) {
    std::sort(entries.begin(), entries.end());
    return;
  }
  if (entries.size() * kMarksEntriesPerHit < entryCount) {
    radixSort(entries, entryCount);
    return;
  }
  marks_.prepare(entryCount);
  for (const std::uint32_t i : entries)
    marks_.mark(i);
  std::size_t k = 0;
  marks_.drain([&](std::uint64_t i) { entries[k++] = static_cast<std::uint32_t>(i); });
}

void AscendingEntries::radixSort(std::vector<std::uint32_t>& entries, std::uint64_t entryCount) {
  const int bits = std::bit_width(entryCount - 1);
  const int passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
  const int digitBits = (bits + passes - 1) / passes;
  if (passes == 1) {
    radixPasses<1>(entries, scratch_, counts_, digitBits);
  } else if (passes == 2) {
    radixPasses<2>(entries, scratch_, counts_, digitBits);
  } else {
    radixPasses<3>(entries, scratch_, counts_, digitBits);
  }
}

}  // namespace kv::internal
