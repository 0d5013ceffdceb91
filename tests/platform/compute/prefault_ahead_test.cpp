// Backing rooms ahead of their writer: how far ahead pages get memory, that a released room is
// left alone, and that the writer's bytes survive the thread running beside it.
#include "platform/compute/prefault_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "tests/platform/compute/fresh_pages.h"

namespace kv::platform {
namespace {

using test::FreshPages;
using test::systemPageBytes;

// Polls until the mapping has the wanted number of resident pages or a generous time is up.
bool awaitResidentPages(const FreshPages& mapping, std::size_t wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (mapping.residentCount() < wanted) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The thread backs the pages up to the distance ahead of the claim and stops there; a claim
// further on lets it move on by as much.
TEST(PrefaultAhead, BacksPagesUpToItsDistanceAheadOfTheClaim) {
  constexpr std::size_t kPages = 64;
  constexpr std::size_t kAheadPages = 8;
  const std::size_t page = systemPageBytes();
  const FreshPages mapping(kPages);
  ASSERT_TRUE(mapping.valid());
  char* base = mapping.data();
  {
    const PrefaultAhead::Room room{base, base + kPages * page};
    PrefaultAhead prefault({&room, 1}, kAheadPages * page);
    ASSERT_TRUE(awaitResidentPages(mapping, kAheadPages));
    // Settled at its distance: nothing past it gets memory.
    for (int look = 0; look < 100; ++look)
      std::this_thread::yield();
    EXPECT_EQ(mapping.residentCount(), kAheadPages);
    EXPECT_FALSE(mapping.resident()[kAheadPages]);

    prefault.claim(0, base + 20 * page + 5);
    // The claim ends inside page 20, so the thread goes on from page 21 to 21 + 8.
    ASSERT_TRUE(awaitResidentPages(mapping, 2 * kAheadPages));
    for (int look = 0; look < 100; ++look)
      std::this_thread::yield();
    EXPECT_EQ(mapping.residentCount(), 2 * kAheadPages);
    for (std::size_t p = 8; p <= 20; ++p)
      EXPECT_FALSE(mapping.resident()[p]) << "claimed page " << p << " was written";
    EXPECT_TRUE(mapping.resident()[21]);
    EXPECT_TRUE(mapping.resident()[28]);
    EXPECT_FALSE(mapping.resident()[29]);
  }
  EXPECT_EQ(mapping.residentCount(), 2 * kAheadPages) << "stopping wrote nothing more";
}

// A writer filling two rooms by turns in uneven steps, right behind the thread, finds every
// byte it wrote.
TEST(PrefaultAhead, LeavesEveryByteTheWriterWrote) {
  constexpr std::size_t kBytes = 12u << 20;
  const FreshPages first(kBytes / systemPageBytes());
  const FreshPages second(kBytes / systemPageBytes());
  ASSERT_TRUE(first.valid() && second.valid());
  char* const bases[] = {first.data(), second.data()};
  // Never zero, so a byte the thread overwrote shows.
  const auto pattern = [](std::size_t at) { return static_cast<char>(at % 251 + 1); };
  std::mt19937 random(20261219);
  std::uniform_int_distribution<std::size_t> step(1, 3 * systemPageBytes());
  {
    // Rooms from inside their first page, and a short distance, so that the two meet often.
    const PrefaultAhead::Room rooms[] = {{bases[0] + 100, bases[0] + kBytes},
                                         {bases[1] + 100, bases[1] + kBytes}};
    PrefaultAhead prefault(rooms, 4 * systemPageBytes());
    std::size_t at[] = {100, 100};
    while (at[0] < kBytes || at[1] < kBytes) {
      for (std::size_t r = 0; r < 2; ++r) {
        const std::size_t end = std::min(kBytes, at[r] + step(random));
        prefault.claim(r, bases[r] + end);
        for (; at[r] < end; ++at[r])
          bases[r][at[r]] = pattern(at[r]);
      }
    }
  }
  for (std::size_t r = 0; r < 2; ++r) {
    std::size_t wrong = 0;
    for (std::size_t at = 100; at < kBytes; ++at)
      wrong += bases[r][at] != pattern(at);
    EXPECT_EQ(wrong, 0u) << "room " << r;
  }
}

// A released room gets no more memory, while the others go on.
TEST(PrefaultAhead, LeavesAReleasedRoomAlone) {
  constexpr std::size_t kPages = 32;
  const std::size_t page = systemPageBytes();
  const FreshPages kept(kPages);
  const FreshPages released(kPages);
  ASSERT_TRUE(kept.valid() && released.valid());
  const PrefaultAhead::Room rooms[] = {{kept.data(), kept.data() + kPages * page},
                                       {released.data(), released.data() + kPages * page}};
  PrefaultAhead prefault(rooms, 4 * page);
  ASSERT_TRUE(awaitResidentPages(released, 4));
  prefault.release(1);
  const std::size_t before = released.residentCount();
  prefault.claim(0, kept.data() + 10 * page);
  prefault.claim(1, released.data() + 10 * page);
  ASSERT_TRUE(awaitResidentPages(kept, 8));
  EXPECT_EQ(released.residentCount(), before);
}

// Rooms without a whole page, and no distance, start no thread; a claim past the end covers all.
TEST(PrefaultAhead, TakesRoomsWithoutAWholePageAndClaimsPastTheEnd) {
  const std::size_t page = systemPageBytes();
  const FreshPages mapping(4);
  ASSERT_TRUE(mapping.valid());
  char* base = mapping.data();
  {
    const PrefaultAhead::Room inside{base + 10, base + page - 10};
    PrefaultAhead small({&inside, 1}, 4 * page);
    small.claim(0, base + 2 * page);
    const PrefaultAhead::Room whole{base, base + 4 * page};
    PrefaultAhead none({&whole, 1}, 0);
    none.claim(0, base + page);
  }
  EXPECT_EQ(mapping.residentCount(), 0u);
  {
    const PrefaultAhead::Room whole{base, base + 4 * page};
    PrefaultAhead prefault({&whole, 1}, 4 * page);
    prefault.claim(0, base + 100 * page);
    for (std::size_t at = 0; at < 4 * page; ++at)
      base[at] = 'k';
  }
  for (std::size_t at = 0; at < 4 * page; ++at)
    ASSERT_EQ(base[at], 'k') << at;
}

}  // namespace
}  // namespace kv::platform
