/*
 * Feeds hand-written meminfo text to the memory reader and compares processor counts with the real
 * scheduler state. The memory cases need only a temporary folder, while the last test changes the
 * affinity of its own thread and has to put it back.
 */
#include "platform/sysinfo/host_facts.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

// Replaces the file on each call, so one folder serves several texts.
std::optional<PhysicalMemory> readFrom(const test::TempDir& dir, const std::string& text) {
  const auto path = dir / "meminfo";
  std::ofstream(path) << text;
  return readPhysicalMemory(path);
}

TEST(PhysicalMemory, ReadsTotalAndAvailableInBytes) {
  test::TempDir dir;
  const auto memory = readFrom(dir,
                               "MemTotal:       24576000 kB\n"
                               "MemFree:         1000000 kB\n"
                               "MemAvailable:   20000000 kB\n"
                               "Buffers:           12345 kB\n");
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->totalBytes, 24576000ull * 1024);
  EXPECT_EQ(memory->availableBytes, 20000000ull * 1024);
}

TEST(PhysicalMemory, MissingOrMalformedFieldsAreNotGuessed) {
  test::TempDir dir;
  const auto noAvailable = readFrom(dir, "MemTotal: 2048 kB\n");
  ASSERT_TRUE(noAvailable);
  // A missing MemAvailable is reported as 0, whereas a missing MemTotal fails the whole read.
  EXPECT_EQ(noAvailable->availableBytes, 0u);

  EXPECT_FALSE(readFrom(dir, "MemAvailable: 2048 kB\n"));
  EXPECT_FALSE(readFrom(dir, "MemTotal: 2048 MB\n"));
  EXPECT_FALSE(readFrom(dir, "MemTotalX: 2048 kB\n"));
  EXPECT_FALSE(readFrom(dir, "MemTotal: 99999999999999999999 kB\n"));
  // The number is 2^54 and fits 64 bits, but times 1024 it is 2^64, one past the largest value.
  EXPECT_FALSE(readFrom(dir, "MemTotal: 18014398509481984 kB\n"));  // overflows in bytes
  EXPECT_FALSE(readPhysicalMemory(dir / "absent"));
}

TEST(AffinityProcessorCount, CountsTheProcessorsThisProcessMayUse) {
  const std::uint32_t count = affinityProcessorCount();
  EXPECT_GE(count, 1u);
  EXPECT_EQ(usableProcessorCount(), count);
}

TEST(UsableProcessorCount, FollowsAnAffinityNarrowedToOneProcessor) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the first processor already allowed, since processor 0 may be outside the mask.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const std::uint32_t narrowed = usableProcessorCount();
  // Restored before the result is checked, so a wrong count cannot leave later tests confined to
  // one processor.
  ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
  EXPECT_EQ(narrowed, 1u);
}

}  // namespace
}  // namespace kv::platform
