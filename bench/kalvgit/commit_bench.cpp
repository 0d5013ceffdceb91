// Commit and verify of 1,000 drawings totalling 500 MB: the version store against git.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench/kalvgit/git_runner.h"
#include "kalvgit/commit_project.h"
#include "kalvgit/repository.h"

namespace {

namespace fs = std::filesystem;

// Times a first commit of the same generated files, followed by a full check of it, in the version
// store and in git. Both benchmarks share one pair of trees, built before either loop starts and
// deleted at exit. Each iteration removes only the repository folder with the clock paused, so
// every commit starts from an empty history while the files stay in place. Any failure ends the
// benchmark with its reason.
constexpr int kFileCount = 1000;
constexpr std::size_t kFileBytes = 500000;  // 1,000 files of 500 kB: 500 MB
constexpr std::int64_t kTreeBytes = std::int64_t{kFileCount} * kFileBytes;
// Applies to each git command separately, not to the whole sequence.
constexpr auto kGitLimit = std::chrono::seconds(900);

// Two identical trees under one private folder: one for the version store, one (hard links to
// the same files) for git. Built once and removed at exit.
class Trees {
 public:
  Trees() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvgit-bench-XXXXXX";
    // mkdtemp replaces the X's inside the string, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    fs::create_directories(kalvgitRoot());
    fs::create_directories(gitRoot());
    std::mt19937_64 random(0x4b47u);
    std::string content(kFileBytes, '\0');
    for (int i = 0; i < kFileCount; ++i) {
      // 500,000 is a multiple of 8, so 62,500 draws overwrite the whole buffer and no file shares
      // content with the one before. Random bytes also leave compression nothing to gain.
      for (std::size_t k = 0; k + 8 <= content.size(); k += 8) {
        const std::uint64_t value = random();
        std::memcpy(content.data() + k, &value, 8);
      }
      // Spreads the files over ten folders of 100: file 123 becomes "sheets3/sheet123.dwg".
      const std::string name =
          "sheets" + std::to_string(i % 10) + "/sheet" + std::to_string(i) + ".dwg";
      fs::create_directories((kalvgitRoot() / name).parent_path());
      fs::create_directories((gitRoot() / name).parent_path());
      std::ofstream(kalvgitRoot() / name, std::ios::binary) << content;
      // The link saves a second 500 MB on disk. Hard links need both names on one file system,
      // which the common parent folder provides.
      fs::create_hard_link(kalvgitRoot() / name, gitRoot() / name);
      names_.push_back(name);
    }
  }
  ~Trees() {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path kalvgitRoot() const { return folder_ / "kalvgit"; }
  fs::path gitRoot() const { return folder_ / "git"; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  fs::path folder_;
  std::vector<std::string> names_;
};

const Trees& trees() {
  static const Trees instance;
  return instance;
}

void BM_KalvGitCommitAndVerify(benchmark::State& state) {
  const Trees& t = trees();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(t.kalvgitRoot() / ".kalvgit");
    state.ResumeTiming();
    if (!kv::kalvgit::initRepository(t.kalvgitRoot()).ok) {
      state.SkipWithError("init failed");
      // SkipWithError does not leave a range-based benchmark loop, so the return is needed.
      return;
    }
    kv::kalvgit::Commit commit;
    const kv::kalvgit::Status status =
        kv::kalvgit::commitProject(t.kalvgitRoot(), "bench", true, &commit);
    // Also catches a commit that succeeds but recorded more or fewer files than were generated.
    if (!status.ok || commit.files.size() != t.names().size()) {
      state.SkipWithError(("commit failed: " + status.message).c_str());
      return;
    }
    // Verify: every file of the commit resolves to a blob whose digest is checked again.
    for (const std::string& name : t.names()) {
      if (!kv::kalvgit::findCommitFile(t.kalvgitRoot(), commit.id, name)) {
        state.SkipWithError(("verify failed for " + name).c_str());
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kTreeBytes);
  state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(BM_KalvGitCommitAndVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_GitCommitAndVerify(benchmark::State& state) {
  const Trees& t = trees();
  // Run in this order in every iteration; fsck is git's counterpart to looking up each committed
  // file in the version store.
  const std::vector<std::vector<std::string>> steps = {
      {"init", "-q"},
      {"add", "-A"},
      {"commit", "-q", "-m", "bench"},
      {"fsck", "--full", "--strict", "--no-dangling"},
  };
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(t.gitRoot() / ".git");
    state.ResumeTiming();
    for (const auto& step : steps) {
      std::string reason;
      if (!kv::bench::runGit(t.gitRoot(), step, kGitLimit, &reason)) {
        state.SkipWithError(reason.c_str());
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kTreeBytes);
  state.SetItemsProcessed(state.iterations() * kFileCount);
}
// Wall-clock time is used, so work done outside the benchmark's own thread counts too.
BENCHMARK(BM_GitCommitAndVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
