// Memory for large arrays of 32-bit words that kernels fill.
#include "platform/compute/word_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace kv::platform {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Below this a block comes from the heap, which reuses its memory between buffers anyway.
constexpr std::size_t kMappedBlockBytes = std::size_t{4} << 20;

// Released mappings kept for the next blocks of the same length: a scene is rebuilt with buffers
// of the sizes it had, and on a busy machine each page of a fresh mapping costs a fault that may
// wait for the system to reclaim memory. At most kRetainedBytes stay mapped for reuse, their
// pages marked free so that the system takes them back when it needs memory rather than the
// process holding them.
constexpr std::size_t kRetainedBytes = std::size_t{512} << 20;

class RetainedMappings {
 public:
  ~RetainedMappings() {
    for (const Mapping& m : mappings_)
      munmap(m.data, m.bytes);
  }

  void* take(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < mappings_.size(); ++i) {
      if (mappings_[i].bytes != bytes) continue;
      void* data = mappings_[i].data;
      mappings_.erase(mappings_.begin() + static_cast<std::ptrdiff_t>(i));
      retainedBytes_ -= bytes;
      return data;
    }
    return nullptr;
  }

  // False when keeping the mapping would pass the limit; the caller then unmaps it.
  bool keep(void* data, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (bytes > kRetainedBytes - retainedBytes_) return false;
    try {
      mappings_.push_back({data, bytes});
    } catch (...) {
      return false;
    }
    retainedBytes_ += bytes;
    madvise(data, bytes, MADV_FREE);
    return true;
  }

 private:
  struct Mapping {
    void* data;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::vector<Mapping> mappings_;
  std::size_t retainedBytes_ = 0;
};

RetainedMappings& retainedMappings() {
  static RetainedMappings mappings;
  return mappings;
}

std::size_t roundUpToHugePage(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// A fresh zeroed mapping of bytes (a multiple of the huge page) that starts on a huge page
// boundary, so that every page of it can be huge; null when the system refuses.
void* mapAligned(std::size_t bytes) {
  const std::size_t padded = bytes + kHugePageBytes;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::size_t head = aligned - start;
  if (head != 0) munmap(raw, head);
  const std::size_t tail = padded - head - bytes;
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

}  // namespace

WordBlock WordBlock::allocate(std::size_t words, bool zeroed) {
  // Only small blocks are cleared here; large ones say whether they still need it.
  WordBlock block;
  if (words == 0 || words > SIZE_MAX / sizeof(std::uint32_t) - kHugePageBytes * 2) return block;
  const std::size_t bytes = words * sizeof(std::uint32_t);
  if (bytes >= kMappedBlockBytes) {
    const std::size_t mapped = roundUpToHugePage(bytes);
    void* reused = retainedMappings().take(mapped);
    // A reused mapping holds its last words; a new one reads as zeros.
    block.words_ = static_cast<std::uint32_t*>(reused ? reused : mapAligned(mapped));
    if (block.words_) block.mappedBytes_ = mapped;
    block.zeroed_ = reused == nullptr;
  } else {
    block.words_ = static_cast<std::uint32_t*>(zeroed ? std::calloc(words, sizeof(std::uint32_t))
                                                      : std::malloc(bytes));
    block.zeroed_ = zeroed;
  }
  if (block.words_) block.count_ = words;
  return block;
}

WordBlock::~WordBlock() {
  release();
}

WordBlock::WordBlock(WordBlock&& other) noexcept
    : words_(std::exchange(other.words_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)),
      zeroed_(std::exchange(other.zeroed_, false)) {}

WordBlock& WordBlock::operator=(WordBlock&& other) noexcept {
  if (this != &other) {
    release();
    words_ = std::exchange(other.words_, nullptr);
    count_ = std::exchange(other.count_, 0);
    mappedBytes_ = std::exchange(other.mappedBytes_, 0);
    zeroed_ = std::exchange(other.zeroed_, false);
  }
  return *this;
}

void WordBlock::release() noexcept {
  if (!words_) return;
  if (mappedBytes_ != 0) {
    if (!retainedMappings().keep(words_, mappedBytes_)) munmap(words_, mappedBytes_);
  } else {
    std::free(words_);
  }
  words_ = nullptr;
  count_ = 0;
  mappedBytes_ = 0;
  zeroed_ = false;
}

void preferHugePages(void* data, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePageBytes - 1);
  if (data == nullptr || end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace kv::platform
