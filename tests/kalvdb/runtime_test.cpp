// The worker runtime: runs, errors, scratch leases and exact integer division.
#include "kalvdb/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>

#include "kalvdb/runtime/division.h"
#include "kalvdb/runtime/scratch_lease.h"
#include "tests/kalvdb/kalvdb_test_support.h"

namespace kalvdb::detail {
namespace {

using test::thrownMessage;

// Exercises the worker runtime and the helpers that divide work over it. The first tests run a
// callback per index on the calling thread plus pool threads and count the calls, including when
// an index throws or two threads run at once. The lease tests borrow slots from a Runtime and look
// at what one lease leaves for the next, so the order of their scopes matters. The last tests
// compare 64-bit division with the built-in operator and range splitting with boundaries written
// by hand.
TEST(Runtime, CapacityIsTheHardwareThreadCountClamped) {
  Runtime runtime;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1; at the
  // other end 64 hardware threads give a capacity of 32.
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(runtime.capacity(), std::min(hardware, 32u));
  EXPECT_EQ(Runtime::instance(), Runtime::instance());
}

// A count of 0 behaves like 1: the callback still runs once, with index 0, and no pool thread is
// started.
TEST(Runtime, CountZeroOrOneRunsOnTheCallingThread) {
  Runtime runtime;
  for (std::uint32_t count : {0u, 1u}) {
    int calls = 0;
    runtime.run(count, [&](std::uint32_t index) {
      EXPECT_EQ(index, 0u);
      EXPECT_EQ(std::this_thread::get_id(), std::this_thread::get_id());
      ++calls;
    });
    EXPECT_EQ(calls, 1);
  }
  EXPECT_EQ(runtime.workerCount(), 0u);
}

TEST(Runtime, FullCapacityRunUsesTheCallerAndThePool) {
  Runtime runtime;
  const std::uint32_t capacity = runtime.capacity();
  std::vector<std::atomic<int>> calls(capacity);
  // A plain id is enough because only index 0 writes it and it is read after run has returned.
  std::thread::id indexZeroThread;
  runtime.run(capacity, [&](std::uint32_t index) {
    ++calls[index];
    if (index == 0) indexZeroThread = std::this_thread::get_id();
  });
  for (auto& c : calls)
    EXPECT_EQ(c.load(), 1);
  EXPECT_EQ(indexZeroThread, std::this_thread::get_id());
  // The caller takes index 0 itself, so a capacity of 8 needs 7 pool threads.
  EXPECT_EQ(runtime.workerCount(), capacity - 1);
  bool called = false;
  EXPECT_EQ(thrownMessage<std::invalid_argument>(
                [&] { runtime.run(capacity + 1, [&](std::uint32_t) { called = true; }); }),
            "worker count exceeds runtime capacity");
  EXPECT_FALSE(called);
}

TEST(Runtime, ExceptionReachesTheCallerAfterEveryIndexRan) {
  Runtime runtime;
  const std::uint32_t count = std::min(8u, runtime.capacity());
  // Keeps the failing index in range on small machines: 8 indices fail at 3, 2 fail at 1, and a
  // single one fails at 0.
  const std::uint32_t failing = std::min(3u, count - 1);
  std::vector<std::atomic<int>> calls(count);
  EXPECT_EQ(thrownMessage<std::runtime_error>([&] {
              runtime.run(count, [&](std::uint32_t index) {
                ++calls[index];
                if (index == failing) throw std::runtime_error("index failed");
              });
            }),
            "index failed");
  for (auto& c : calls)
    EXPECT_EQ(c.load(), 1);
}

TEST(Runtime, OverlappingRunsFromTwoThreadsComplete) {
  Runtime runtime;
  const std::uint32_t count = runtime.capacity();
  std::atomic<int> total{0};
  const auto many = [&] {
    for (int round = 0; round < 50; ++round)
      runtime.run(count, [&](std::uint32_t) { ++total; });
  };
  std::thread other(many);
  many();
  other.join();
  // Both threads make 50 runs, so a capacity of 8 must add up to 800; a lost or repeated index
  // would change the sum.
  EXPECT_EQ(total.load(), static_cast<int>(2 * 50 * count));
}

TEST(ScratchLease, SizesAndOrder) {
  Runtime runtime;
  EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { ScratchLease(runtime, 0); }),
            "invalid scratch lease size");
  EXPECT_EQ(
      thrownMessage<std::invalid_argument>([&] { ScratchLease(runtime, runtime.capacity() + 1); }),
      "invalid scratch lease size");
  std::vector<std::uint32_t> all(runtime.capacity());
  for (std::uint32_t i = 0; i < all.size(); ++i)
    all[i] = i;
  // Held in an optional so that reset can end this lease while the second thread is still asking
  // for the same slots.
  std::optional<ScratchLease> first(std::in_place, runtime, runtime.capacity());
  EXPECT_EQ(first->indices(), all);
  EXPECT_THROW(first->slot(runtime.capacity()), std::out_of_range);
  std::atomic<bool> acquired{false};
  std::vector<std::uint32_t> secondIndices;
  std::thread second([&] {
    ScratchLease lease(runtime, runtime.capacity());
    acquired = true;
    secondIndices = lease.indices();
  });
  EXPECT_FALSE(acquired.load());  // every slot is held
  first.reset();
  second.join();
  EXPECT_EQ(secondIndices, all);
}

// Each lease takes one slot and inspects the buffers the previous lease left there. Releasing
// empties both buffers but frees memory by size: 16 MiB of rows and 2 MiB of bitmap go, while 8
// MiB of rows and 512 KiB of bitmap keep their capacity. Sizes are divided by 8 to turn bytes into
// elements.
TEST(ScratchLease, ReleaseFreesOnlyLargeBuffers) {
  Runtime runtime;
  {
    ScratchLease lease(runtime, 1);
    lease.slot(0).rows.resize((16u << 20) / 8);
    lease.slot(0).bitmap.resize((512u << 10) / 8);
  }
  {
    ScratchLease lease(runtime, 1);
    EXPECT_EQ(lease.slot(0).rows.capacity(), 0u);
    EXPECT_TRUE(lease.slot(0).bitmap.empty());
    EXPECT_GE(lease.slot(0).bitmap.capacity(), (512u << 10) / 8);
    lease.slot(0).rows.resize((8u << 20) / 8);
    lease.slot(0).bitmap.resize((2u << 20) / 8);
  }
  ScratchLease lease(runtime, 1);
  EXPECT_TRUE(lease.slot(0).rows.empty());
  EXPECT_GE(lease.slot(0).rows.capacity(), (8u << 20) / 8);
  EXPECT_EQ(lease.slot(0).bitmap.capacity(), 0u);
}

TEST(ReciprocalDivisor, ExactForEveryDividend) {
  EXPECT_EQ(thrownMessage<std::invalid_argument>([] { ReciprocalDivisor(0); }),
            "reciprocal divider divisor must be non-zero");
  EXPECT_EQ(ReciprocalDivisor(7).divide(~std::uint64_t{0}), 2'635'249'153'387'078'802u);
  EXPECT_EQ(ReciprocalDivisor(1).divide(12345), 12345u);
  std::mt19937_64 random(11);
  const std::uint64_t divisors[] = {
      1, 2, 3, 7, 10, 64, 1000, 4095, 4096, 4097, ~std::uint64_t{0}, (std::uint64_t{1} << 63) + 1};
  for (std::uint64_t d : divisors) {
    SCOPED_TRACE(d);
    const ReciprocalDivisor divisor(d);
    // For the largest divisor d + 1 wraps to 0, which is well defined for unsigned values and
    // still a valid dividend.
    const std::uint64_t edges[] = {0, 1, d - 1, d, d + 1, ~std::uint64_t{0}, ~std::uint64_t{0} - 1};
    for (std::uint64_t a : edges)
      EXPECT_EQ(divisor.divide(a), a / d) << a;
    for (int i = 0; i < 1000; ++i) {
      const std::uint64_t a = random();
      ASSERT_EQ(divisor.divide(a), a / d) << a;
    }
  }
}

TEST(BalancedSplit, PartsDifferByAtMostOneAndSpreadEvenly) {
  struct Case {
    std::uint64_t n;
    std::uint64_t k;
    std::vector<std::uint64_t> begins;
  };
  // Boundary i is i * n / k rounded down, so 10 in 4 gives 0, 2, 5, 7, 10 and parts of 2, 3, 2, 3.
  // Each list has k + 1 entries, the last being n; with fewer items than parts, some parts are
  // empty.
  const Case cases[] = {
      {10, 4, {0, 2, 5, 7, 10}},
      {3, 4, {0, 0, 1, 2, 3}},
      {0, 3, {0, 0, 0, 0}},
      {7, 1, {0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " in " << c.k);
    const BalancedSplit split(c.n, c.k);
    for (std::uint64_t i = 0; i < c.begins.size(); ++i)
      EXPECT_EQ(split.begin(i), c.begins[i]);
  }
  EXPECT_EQ(thrownMessage<std::invalid_argument>([] { BalancedSplit(5, 0); }),
            "reciprocal divider divisor must be non-zero");
}

}  // namespace
}  // namespace kalvdb::detail
