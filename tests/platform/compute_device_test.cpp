// The software compute device: dispatch shapes and limits, buffer roles, failing kernels, and
// the worker pool under it.
#include "platform/compute/compute_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/compute/worker_pool.h"

namespace kv::platform {
namespace {

// Whatever create() gives back is returned, null included: the ASSERT macros only work in
// functions returning void, so this uses EXPECT and each caller checks the pointer with
// ASSERT_TRUE before using it.
std::unique_ptr<ComputeDevice> makeDevice() {
  std::string reason;
  std::unique_ptr<ComputeDevice> device = ComputeDevice::create(&reason);
  EXPECT_TRUE(device) << reason;
  return device;
}

TEST(ComputeDevice, ReportsItselfAsSoftware) {
  const auto device = makeDevice();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->isSoftware());
  EXPECT_EQ(device->description(), "Kalvenor software compute device");
}

// Every thread of a three-axis dispatch runs exactly once, with x spanning groups times threads,
// on the machine's workers, on one, and on the caller alone.
class ComputeDeviceWorkers : public testing::TestWithParam<int> {};

TEST_P(ComputeDeviceWorkers, DispatchRunsEveryThreadOnce) {
  std::string made;
  // A negative parameter cannot be a worker count, so it selects create(), which gets no count
  // from the test; 0 and 1 are passed on as they are.
  const auto device =
      GetParam() < 0 ? ComputeDevice::create(&made)
                     : ComputeDevice::createWithWorkers(static_cast<unsigned>(GetParam()), &made);
  ASSERT_TRUE(device) << made;
  // The extents all differ, so mixed-up axes do not cancel out. The width is 3 * 5 = 15 and the
  // buffer holds 15 * 4 * 2 = 120 words; the last thread, (14, 3, 1), lands on 14 + 15 * (3 + 4 *
  // 1) = 119.
  constexpr std::uint32_t kGx = 3, kGy = 4, kGz = 2, kThreads = 5;
  constexpr std::uint32_t kWidth = kGx * kThreads;
  auto buffer = device->createBuffer(kWidth * kGy * kGz * 4, ComputeBufferUsage::kDefault);
  ASSERT_TRUE(buffer);
  const std::span<std::uint32_t> words = device->unorderedAccess(*buffer);
  ASSERT_EQ(words.size(), kWidth * kGy * kGz);
  std::string reason;
  ASSERT_TRUE(device->dispatch(
      kGx, kGy, kGz, kThreads,
      [&](const ComputeThreadId& id) {
        // Without this bound an x of 15 would count as x 0 of the next row. A failure here leaves
        // only this one kernel call; the dispatch goes on.
        ASSERT_LT(id.x, kWidth);
        // The increment is atomic so that a thread run twice at the same moment shows as 2 instead
        // of being lost; a thread left out leaves 0.
        std::atomic_ref<std::uint32_t>(words[id.x + kWidth * (id.y + kGy * id.z)]).fetch_add(1);
      },
      &reason))
      << reason;
  // Only a staging buffer can be read, so the counts are copied into one of the same size first.
  auto staging = device->createBuffer(buffer->byteSize(), ComputeBufferUsage::kStaging);
  ASSERT_TRUE(staging);
  ASSERT_TRUE(device->copy(*staging, *buffer));
  std::vector<std::uint32_t> read;
  ASSERT_TRUE(device->read(*staging, read));
  EXPECT_EQ(read, std::vector<std::uint32_t>(words.size(), 1u));
}

INSTANTIATE_TEST_SUITE_P(Machine, ComputeDeviceWorkers, testing::Values(-1));
INSTANTIATE_TEST_SUITE_P(Few, ComputeDeviceWorkers, testing::Values(0, 1));

// An immutable buffer made from moved words reads them back as given; no words, no buffer.
TEST(ComputeDevice, ImmutableBufferTakesMovedWords) {
  const auto device = makeDevice();
  ASSERT_TRUE(device);
  auto buffer = device->createImmutableBuffer({1u, 2u, 3u});
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->byteSize(), 12u);
  const std::span<const std::uint32_t> words = device->shaderResource(*buffer);
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.end()),
            (std::vector<std::uint32_t>{1u, 2u, 3u}));
  // A refused view comes back as an empty span, without a reason text.
  EXPECT_TRUE(device->unorderedAccess(*buffer).empty());
  std::string reason;
  EXPECT_FALSE(device->createImmutableBuffer({}, &reason));
  EXPECT_EQ(reason, "buffer size must be a positive multiple of 4 bytes");
}

TEST(ComputeDevice, RefusesShapesBeyondTheLimits) {
  const auto device = makeDevice();
  ASSERT_TRUE(device);
  struct Case {
    const char* name;
    std::uint32_t gx, gy, gz, threads;
    const char* reason;
  };
  // The refused group counts are 0 and 65536, one past the limit of 65535; the thread counts are 0
  // and 1025. Each row breaks one limit and keeps the other values at 1, so the reason can only
  // come from that limit.
  const Case cases[] = {
      {"no groups", 0, 1, 1, 1, "dispatch needs 1 to 65535 groups on each axis"},
      {"65536 groups on x", 65536, 1, 1, 1, "dispatch needs 1 to 65535 groups on each axis"},
      {"65536 groups on y", 1, 65536, 1, 1, "dispatch needs 1 to 65535 groups on each axis"},
      {"no threads", 1, 1, 1, 0, "a group holds 1 to 1024 threads"},
      {"1025 threads", 1, 1, 1, 1025, "a group holds 1 to 1024 threads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ran = false;
    std::string reason;
    EXPECT_FALSE(device->dispatch(
        c.gx, c.gy, c.gz, c.threads, [&](const ComputeThreadId&) { ran = true; }, &reason));
    EXPECT_EQ(reason, c.reason);
    // The refusal has to come before the first kernel call, not after part of the work.
    EXPECT_FALSE(ran);
  }
  // The limit itself is still accepted: 65535 groups of one thread make 65535 calls. The counter
  // is atomic because workers may run the kernel at the same time.
  std::atomic<std::uint32_t> count{0};
  EXPECT_TRUE(device->dispatch(65535, 1, 1, 1, [&](const ComputeThreadId&) { ++count; }));
  EXPECT_EQ(count.load(), 65535u);
}

TEST(ComputeDevice, AThrowingKernelFailsTheDispatch) {
  const auto device = makeDevice();
  ASSERT_TRUE(device);
  std::string reason;
  // The dispatch has 8 * 16 = 128 threads on x, and x 37 is thread 5 of group 2, so the error
  // comes from the middle of the work. It must reach the caller as a false result with its text in
  // the reason, not as an exception.
  EXPECT_FALSE(device->dispatch(
      8, 1, 1, 16,
      [](const ComputeThreadId& id) {
        if (id.x == 37) throw std::runtime_error("boom");
      },
      &reason));
  EXPECT_EQ(reason, "kernel failed: boom");
  // An int carries no message, so the reason is the bare text. All 8 threads throw here, and the
  // dispatch still reports a single failure.
  EXPECT_FALSE(device->dispatch(
      2, 1, 1, 4, [](const ComputeThreadId&) { throw 7; }, &reason));
  EXPECT_EQ(reason, "kernel failed");
  // The device stays usable.
  std::atomic<std::uint32_t> count{0};
  EXPECT_TRUE(device->dispatch(8, 1, 1, 16, [&](const ComputeThreadId&) { ++count; }));
  EXPECT_EQ(count.load(), 128u);
}

TEST(ComputeDevice, BuffersKeepTheirRoles) {
  const auto device = makeDevice();
  ASSERT_TRUE(device);
  const std::uint32_t data[] = {7, 8, 9, 10};
  struct Refusal {
    const char* name;
    std::size_t bytes;
    ComputeBufferUsage usage;
    std::span<const std::uint32_t> initial;
    const char* reason;
  };
  // Each row is wrong in one way. The short data is 4 words for a 20-byte buffer that needs 5,
  // while the default buffer gets data of exactly its size and is refused for its usage alone.
  const Refusal refusals[] = {
      {"zero bytes",
       0,
       ComputeBufferUsage::kDefault,
       {},
       "buffer size must be a positive multiple of 4 bytes"},
      {"odd size",
       6,
       ComputeBufferUsage::kDefault,
       {},
       "buffer size must be a positive multiple of 4 bytes"},
      {"immutable without data",
       16,
       ComputeBufferUsage::kImmutable,
       {},
       "initial data must fill an immutable buffer exactly and only it"},
      {"immutable short data", 20, ComputeBufferUsage::kImmutable, data,
       "initial data must fill an immutable buffer exactly and only it"},
      {"default with data", 16, ComputeBufferUsage::kDefault, data,
       "initial data must fill an immutable buffer exactly and only it"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    std::string reason;
    EXPECT_FALSE(device->createBuffer(r.bytes, r.usage, r.initial, &reason));
    EXPECT_EQ(reason, r.reason);
  }

  // Three buffers share one size and the small one is a staging buffer, so each refused copy below
  // has one cause: the immutable target fails on its role, the small one on its size.
  auto immutable = device->createBuffer(16, ComputeBufferUsage::kImmutable, data);
  auto writable = device->createBuffer(16, ComputeBufferUsage::kDefault);
  auto staging = device->createBuffer(16, ComputeBufferUsage::kStaging);
  auto small = device->createBuffer(8, ComputeBufferUsage::kStaging);
  ASSERT_TRUE(immutable && writable && staging && small);
  EXPECT_EQ(device->shaderResource(*immutable).size(), 4u);
  // An immutable buffer can be viewed for reading but not for writing; a staging buffer gives
  // neither view and is reached through copy and read.
  EXPECT_TRUE(device->unorderedAccess(*immutable).empty());
  EXPECT_TRUE(device->shaderResource(*staging).empty());
  EXPECT_TRUE(device->unorderedAccess(*staging).empty());

  std::string reason;
  EXPECT_FALSE(device->clear(*immutable, 1, &reason));
  EXPECT_EQ(reason, "only a default buffer can be cleared");
  // Three words are 12 bytes against the buffer's 16: an update replaces the whole buffer or
  // nothing.
  EXPECT_FALSE(device->update(*writable, std::span(data, 3), &reason));
  EXPECT_EQ(reason, "update needs a default buffer of the same size");
  EXPECT_FALSE(device->copy(*immutable, *writable, &reason));
  EXPECT_EQ(reason, "copy needs a writable target of the same size");
  EXPECT_FALSE(device->copy(*small, *writable, &reason));
  EXPECT_EQ(reason, "copy needs a writable target of the same size");
  // The 42 is there to show that a refused read leaves the caller's vector as it was.
  std::vector<std::uint32_t> output = {42};
  EXPECT_FALSE(device->read(*writable, output, &reason));
  EXPECT_EQ(reason, "only a staging buffer can be read");
  EXPECT_EQ(output, std::vector<std::uint32_t>{42});

  // A successful read replaces the vector's contents and size: the single 42 becomes four words.
  ASSERT_TRUE(device->copy(*staging, *immutable));
  ASSERT_TRUE(device->read(*staging, output));
  EXPECT_EQ(output, (std::vector<std::uint32_t>{7, 8, 9, 10}));
  ASSERT_TRUE(device->update(*writable, data));
  // The clear follows an update, so the 3s read back must have replaced 7 to 10 rather than the
  // zeros of a new buffer.
  ASSERT_TRUE(device->clear(*writable, 3));
  ASSERT_TRUE(device->copy(*staging, *writable));
  ASSERT_TRUE(device->read(*staging, output));
  EXPECT_EQ(output, (std::vector<std::uint32_t>{3, 3, 3, 3}));
}

// Buffers of megabytes come from mapped blocks that are kept for reuse and are copied and
// cleared on the workers: a buffer made again in the memory of a written one still starts
// zeroed, and large uploads, updates, copies and clears reach every word.
TEST(ComputeDevice, LargeBuffersStartZeroedAndAreWrittenWhole) {
  const auto device = makeDevice();
  ASSERT_TRUE(device);
  // 6 MiB are 1572864 words; the 3 extra ones make a tail that an even split into large pieces
  // would miss.
  constexpr std::size_t kWords = (std::size_t{6} << 20) / 4 + 3;
  std::vector<std::uint32_t> pattern(kWords);
  // The low bit is set in every word, so none is zero and a word that was never written cannot
  // pass for a written one.
  for (std::size_t i = 0; i < kWords; ++i)
    pattern[i] = static_cast<std::uint32_t>(i * 2654435761u) | 1u;
  const auto allEqual = [](std::span<const std::uint32_t> words, std::uint32_t value) {
    return std::all_of(words.begin(), words.end(), [&](std::uint32_t w) { return w == value; });
  };
  // Both buffers die at the end of a round, so the next one can get their memory back. They leave
  // it full of nonzero words, which is what gives the zero check its force from the second round
  // on.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto buffer = device->createBuffer(kWords * 4, ComputeBufferUsage::kDefault);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(allEqual(device->shaderResource(*buffer), 0u));
    ASSERT_TRUE(device->update(*buffer, pattern));
    auto staging = device->createBuffer(kWords * 4, ComputeBufferUsage::kStaging);
    ASSERT_TRUE(staging);
    std::vector<std::uint32_t> read;
    ASSERT_TRUE(device->copy(*staging, *buffer));
    ASSERT_TRUE(device->read(*staging, read));
    ASSERT_EQ(read, pattern);
    ASSERT_TRUE(device->clear(*buffer, 0xA5A5A5A5u));
    EXPECT_TRUE(allEqual(device->shaderResource(*buffer), 0xA5A5A5A5u));
  }
  auto immutable = device->createBuffer(kWords * 4, ComputeBufferUsage::kImmutable, pattern);
  ASSERT_TRUE(immutable);
  const std::span<const std::uint32_t> words = device->shaderResource(*immutable);
  // With both ends given, a difference in length fails as well as a difference in a word.
  EXPECT_TRUE(std::equal(words.begin(), words.end(), pattern.begin(), pattern.end()));
}

// An output buffer is a default buffer of the asked size whose words the kernel writes.
TEST(ComputeDevice, OutputBufferIsAWritableBufferOfItsSize) {
  const auto device = makeDevice();
  ASSERT_TRUE(device);
  // One size is tiny and one is 5 MiB, or 1310720 words, so both small and large allocations are
  // covered. The starting contents are not checked.
  for (const std::size_t bytes : {std::size_t{12}, std::size_t{5} << 20}) {
    auto output = device->createOutputBuffer(bytes);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->byteSize(), bytes);
    EXPECT_EQ(output->usage(), ComputeBufferUsage::kDefault);
    EXPECT_EQ(device->unorderedAccess(*output).size(), bytes / 4);
  }
  std::string reason;
  EXPECT_FALSE(device->createOutputBuffer(6, &reason));
  EXPECT_EQ(reason, "buffer size must be a positive multiple of 4 bytes");
  EXPECT_FALSE(device->createOutputBuffer(0, &reason));
}

TEST(WorkerPool, RunsEveryTaskOnceAndRethrowsTheFirstError) {
  WorkerPool pool(3);
  EXPECT_EQ(pool.workerCount(), 3u);
  // The same pool serves all rounds, so it must be ready for another run as soon as one returns.
  // The tasks write to a vector that dies with its round, so run() may not return while any of
  // them is still working.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::atomic<int>> seen(1000);
    pool.run(seen.size(), [&](std::uint64_t i) { ++seen[i]; });
    for (const auto& s : seen)
      ASSERT_EQ(s.load(), 1);
  }
  // The error of task 50 must come out of run() on the calling thread, whichever thread ran the
  // task.
  EXPECT_THROW(pool.run(100,
                        [](std::uint64_t i) {
                          if (i == 50) throw std::runtime_error("task");
                        }),
               std::runtime_error);
  // The pool has to work again after the failed run: 0 + 1 + ... + 9 = 45.
  std::atomic<std::uint64_t> sum{0};
  pool.run(10, [&](std::uint64_t i) { sum += i; });
  EXPECT_EQ(sum.load(), 45u);
  // With no workers the caller has to do all the tasks itself, or the run would never end.
  WorkerPool alone(0);
  sum = 0;
  alone.run(10, [&](std::uint64_t i) { sum += i; });
  EXPECT_EQ(sum.load(), 45u);
}

// Each task waits until every thread of the pool holds one, so the run ends at once only when
// every worker took part, the ones still starting when it began included.
TEST(WorkerPool, EveryWorkerJoinsTheFirstRunOfAFreshPool) {
  constexpr unsigned kWorkers = 3;
  for (int round = 0; round < 20; ++round) {
    // The pool is made anew each round because only its first run can meet workers that are still
    // starting.
    WorkerPool pool(kWorkers);
    std::mutex mutex;
    std::condition_variable arrived;
    unsigned holding = 0;
    bool everyoneCame = true;
    // Four tasks for three workers and the caller: a thread waiting inside one task cannot take
    // another, so all four must come.
    pool.run(kWorkers + 1, [&](std::uint64_t) {
      std::unique_lock lock(mutex);
      // Once one wait has timed out the remaining tasks return at once, so a failure does not cost
      // ten seconds for each of them.
      if (!everyoneCame) return;
      ++holding;
      arrived.notify_all();
      // Waiting gives up the mutex, which lets the other threads in to be counted. The count never
      // goes down, so a thread that wakes late still sees all four.
      if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return holding > kWorkers; }))
        everyoneCame = false;
    });
    ASSERT_TRUE(everyoneCame) << "round " << round;
  }
}

// Without workers the caller runs the tasks in order; with them each still runs exactly once.
TEST(RunOnNewWorkers, RunsEveryTaskOnceOnTheCallerAloneOrWithWorkers) {
  // A plain vector without a lock is enough here, since with no workers only the caller appends to
  // it.
  std::vector<std::uint64_t> order;
  runOnNewWorkers(0, 5, [&](std::uint64_t i) { order.push_back(i); });
  EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  std::vector<std::atomic<int>> seen(1000);
  runOnNewWorkers(3, seen.size(), [&](std::uint64_t i) { ++seen[i]; });
  for (const auto& s : seen)
    ASSERT_EQ(s.load(), 1);
  // Without workers the error of the second of three tasks must reach the caller in the same way.
  EXPECT_THROW(runOnNewWorkers(0, 3,
                               [](std::uint64_t i) {
                                 if (i == 1) throw std::runtime_error("task");
                               }),
               std::runtime_error);
}

}  // namespace
}  // namespace kv::platform
