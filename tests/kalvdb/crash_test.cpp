// Crash safety: a writer process killed at random moments leaves exactly a committed prefix
// that holds every commit it saw return. Run longer with --gtest_repeat.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "kalvdb/database.h"
#include "kalvdb/internal/state.h"
#include "tests/kalvdb/kalvdb_test_support.h"
#include "tests/support/temp_dir.h"

namespace kalvdb {
namespace {

using kalvdb::test::kCache;
// Killed writers per test run; each round costs a fork, an open and a few commits.
constexpr int kRounds = 8;
// Most commits a round waits to see acknowledged before its kill.
constexpr std::uint64_t kMaxAcknowledgedBeforeKill = 12;
// Latest kill moment after the last awaited acknowledgement.
constexpr int kMaxKillDelayMicroseconds = 3000;

// Rows of commit k: mostly a few, so commits go to the journal; every 23rd commit overflows the
// mutation log and is written as a whole checkpoint instead.
std::uint64_t rowsOfCommit(std::uint64_t k) {
  return k % 23 == 7 ? 100'001 : 1 + k % 5;
}

// Row i of commit k holds k in the high and i in the low 32 bits.
std::uint64_t cell(std::uint64_t k, std::uint64_t i) {
  return (k << 32) | i;
}

// Commits forever, writing each generation to the pipe once its commit() has returned.
[[noreturn]] void runWriter(const std::filesystem::path& path, int acknowledgements) {
  try {
    Database db = open(path, {}, kCache);
    for (;;) {
      const std::uint64_t k = db.core()->load()->generation + 1;
      Transaction tx = db.begin();
      for (std::uint64_t i = 0; i < rowsOfCommit(k); ++i)
        tx.append({cell(k, i)});
      tx.commit();
      if (write(acknowledgements, &k, sizeof k) != sizeof k) _exit(3);
    }
  } catch (...) {
    _exit(2);
  }
}

// Reads acknowledgements until `wanted` arrived or the pipe ended; returns the last one seen.
std::uint64_t readAcknowledgements(int fd, std::uint64_t wanted, std::uint64_t last) {
  for (std::uint64_t seen = 0; wanted == 0 || seen < wanted; ++seen) {
    std::uint64_t generation = 0;
    if (read(fd, &generation, sizeof generation) != sizeof generation) break;
    last = generation;
  }
  return last;
}

// The reopened state must be exactly commits 1..generation, in order.
void expectCommittedPrefix(const detail::State& state) {
  std::uint64_t expectedRows = 0;
  for (std::uint64_t k = 1; k <= state.generation; ++k)
    expectedRows += rowsOfCommit(k);
  ASSERT_EQ(state.rowCount, expectedRows);
  ASSERT_EQ(state.liveCount, expectedRows);
  std::uint64_t k = 1;
  std::uint64_t i = 0;
  for (const auto& chunk : state.chunks) {
    const auto& cells = std::get<std::vector<std::uint64_t>>(chunk->values[0]);
    ASSERT_EQ(cells.size(), chunk->live.size());
    for (std::uint64_t value : cells) {
      while (i == rowsOfCommit(k)) {
        ++k;
        i = 0;
      }
      ASSERT_EQ(value, cell(k, i)) << "commit " << k << " row " << i;
      ++i;
    }
  }
}

TEST(CrashSafety, KilledWriterLeavesACommittedPrefixWithEveryAcknowledgedCommit) {
  kv::test::TempDir dir;
  const auto path = dir / "crash.kdb";
  open(path, {{"v", ColumnType::UInt64}}, kCache);
  const std::uint64_t seed = std::random_device()();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937_64 random(seed);
  std::uint64_t previousGeneration = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      runWriter(path, pipeFds[1]);
    }
    close(pipeFds[1]);
    std::uint64_t acknowledged = readAcknowledgements(
        pipeFds[0], 1 + random() % kMaxAcknowledgedBeforeKill, previousGeneration);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % kMaxKillDelayMicroseconds));
    kill(child, SIGKILL);
    acknowledged = readAcknowledgements(pipeFds[0], 0, acknowledged);  // what got out before
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own, status " << status;

    const auto state = open(path, {}, kCache).core()->load();
    EXPECT_GE(state->generation, acknowledged);
    EXPECT_LE(state->generation, acknowledged + 1);  // at most the commit in flight
    EXPECT_GE(state->generation, previousGeneration);
    expectCommittedPrefix(*state);
    previousGeneration = state->generation;
  }
}

}  // namespace
}  // namespace kalvdb
