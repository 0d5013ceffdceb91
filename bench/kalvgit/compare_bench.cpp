// GITCOMPARE's loader on two commits of a 100,000-line ".kvbin" drawing: the time from the start
// to a ready outcome beside two plain opens of the same drawing (the work a compare cannot skip),
// the time from a cancel to an idle worker, and the time the window's thread spends per poll.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "document/document.h"
#include "document_io/native/native_file.h"
#include "kalvgit/commit_project.h"
#include "kalvgit/compare/compare_loader.h"
#include "kalvgit/repository.h"

namespace {

namespace fs = std::filesystem;
using kv::Vec2;
using Clock = std::chrono::steady_clock;

constexpr int kLineCount = 100000;
// How often the bench asks for the outcome; the window's timer asks every 125 ms.
constexpr auto kPollPeriod = std::chrono::milliseconds(2);
constexpr auto kWorkerWait = std::chrono::seconds(60);
const char kDrawing[] = "plan.kvbin";

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A project with two commits of the drawing: 100,000 lines, then one line more.
class CompareProject {
 public:
  CompareProject() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvgit-compare-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    if (!kv::kalvgit::initRepository(root_).ok) std::abort();
    kv::Document document;
    for (int i = 0; i < kLineCount; ++i) {
      const double x = (i % 400) * 10.0;
      const double y = (i / 400) * 10.0;
      Vec2 from{x, y};
      Vec2 to{x + 8.0, y + 6.0};
      document.store.addLine(from, to, document.defaultEntityStyle());
    }
    commitDrawing(document, "first");
    Vec2 from{-10.0, -10.0};
    Vec2 to{-20.0, -20.0};
    document.store.addLine(from, to, document.defaultEntityStyle());
    commitDrawing(document, "second");
  }
  ~CompareProject() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  fs::path drawing() const { return root_ / kDrawing; }

 private:
  void commitDrawing(const kv::Document& document, const char* message) {
    std::string error;
    if (!document.saveKvbinFile(drawing(), &error) ||
        !kv::kalvgit::commitProject(root_, message, true, nullptr).ok)
      std::abort();
  }

  fs::path root_;
};

const CompareProject& project() {
  static const CompareProject instance;
  return instance;
}

std::vector<std::string> compareTokens() {
  return {"GITCOMPARE", "HEAD~1", "HEAD", kDrawing};
}

void BM_CompareToReady(benchmark::State& state) {
  const CompareProject& p = project();
  kv::kalvgit::AsyncCompareLoader loader;
  double readySeconds = 0, openSeconds = 0, pollSeconds = 0, longestPoll = 0;
  std::uint64_t polls = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    loader.start(p.root(), compareTokens(), {}, 800, 600);
    std::optional<kv::kalvgit::AsyncCompareLoader::Finished> finished;
    while (!finished) {
      std::this_thread::sleep_for(kPollPeriod);
      const Clock::time_point poll = Clock::now();
      finished = loader.takeResult();
      const double spent = secondsSince(poll);
      pollSeconds += spent;
      longestPoll = std::max(longestPoll, spent);
      ++polls;
    }
    readySeconds += secondsSince(start);
    if (!finished->reply.ok || !finished->compare)
      return state.SkipWithError(finished->reply.message.c_str());
    finished.reset();  // the snapshot folders go with it, outside the timing

    const Clock::time_point open = Clock::now();
    for (int side = 0; side < 2; ++side) {
      kv::Document document;
      std::string error;
      if (!kv::openKvbinFile(document, p.drawing(), &error))
        return state.SkipWithError(error.c_str());
    }
    openSeconds += secondsSince(open);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["ready_ms"] = 1e3 * readySeconds / iterations;
  state.counters["two_opens_ms"] = 1e3 * openSeconds / iterations;
  state.counters["ready_over_two_opens"] = readySeconds / openSeconds;
  state.counters["poll_us"] = 1e6 * pollSeconds / static_cast<double>(polls);
  state.counters["longest_poll_us"] = 1e6 * longestPoll;
}
BENCHMARK(BM_CompareToReady)->Unit(benchmark::kMillisecond)->Iterations(5);

// A cancel while the worker is inside the compare, until the worker has ended.
void BM_CancelToIdle(benchmark::State& state) {
  const CompareProject& p = project();
  kv::kalvgit::AsyncCompareLoader loader;
  double idleSeconds = 0;
  for (auto _ : state) {
    loader.start(p.root(), compareTokens(), {}, 800, 600);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Clock::time_point cancel = Clock::now();
    loader.cancel();
    if (!loader.waitForWorkerEnd(kWorkerWait)) return state.SkipWithError("worker did not end");
    idleSeconds += secondsSince(cancel);
    if (loader.takeResult()) return state.SkipWithError("a cancelled compare delivered");
  }
  state.counters["cancel_to_idle_ms"] = 1e3 * idleSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CancelToIdle)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
