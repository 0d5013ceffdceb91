// Memory for large arrays of 32-bit words that kernels fill. Blocks of megabytes are mapped from
// the system in 2 MiB pages where it allows them, so that the first write to a buffer of
// hundreds of megabytes takes hundreds of page faults instead of tens of thousands, and released
// mappings are kept (up to a limit) for the next blocks of the same length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::platform {

class WordBlock {
 public:
  WordBlock() = default;
  // words words; an empty block when memory runs out or words is 0. A small block is all zero
  // when zeroed is set; a large one may hold the words of an earlier block, which zeroed() tells,
  // so that the caller can clear it with more than one thread or not at all when it writes
  // every word.
  static WordBlock allocate(std::size_t words, bool zeroed);
  ~WordBlock();
  WordBlock(WordBlock&& other) noexcept;
  WordBlock& operator=(WordBlock&& other) noexcept;
  WordBlock(const WordBlock&) = delete;
  WordBlock& operator=(const WordBlock&) = delete;

  std::uint32_t* data() const { return words_; }
  std::size_t size() const { return count_; }
  explicit operator bool() const { return words_ != nullptr; }
  // Whether every word is known to be zero.
  bool zeroed() const { return zeroed_; }

 private:
  void release() noexcept;

  std::uint32_t* words_ = nullptr;
  std::size_t count_ = 0;
  // The length of the mapping behind a large block; 0 for a block from the heap.
  std::size_t mappedBytes_ = 0;
  bool zeroed_ = false;
};

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with huge pages on
// their first touch; for memory not yet written, such as a large vector just reserved. A hint:
// nothing changes where the system declines it.
void preferHugePages(void* data, std::size_t bytes);

}  // namespace kv::platform
