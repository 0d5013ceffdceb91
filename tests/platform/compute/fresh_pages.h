// Private pages never touched before, for the page tests, and which of them have memory behind
// them.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kv::platform::test {

inline std::size_t systemPageBytes() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Unmapped at the end of the test.
class FreshPages {
 public:
  explicit FreshPages(std::size_t pages)
      : pages_(pages),
        mapped_(mmap(nullptr, pages * systemPageBytes(), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
  ~FreshPages() {
    if (mapped_ != MAP_FAILED) munmap(mapped_, pages_ * systemPageBytes());
  }
  FreshPages(const FreshPages&) = delete;
  FreshPages& operator=(const FreshPages&) = delete;

  bool valid() const { return mapped_ != MAP_FAILED; }
  char* data() const { return static_cast<char*>(mapped_); }

  // Per page, whether it has memory behind it.
  std::vector<bool> resident() const {
    std::vector<unsigned char> states(pages_);
    EXPECT_EQ(mincore(mapped_, pages_ * systemPageBytes(), states.data()), 0);
    std::vector<bool> resident(pages_);
    for (std::size_t p = 0; p < pages_; ++p)
      resident[p] = (states[p] & 1) != 0;
    return resident;
  }
  std::size_t residentCount() const {
    const std::vector<bool> pages = resident();
    return static_cast<std::size_t>(std::count(pages.begin(), pages.end(), true));
  }

 private:
  std::size_t pages_;
  void* mapped_;
};

}  // namespace kv::platform::test
