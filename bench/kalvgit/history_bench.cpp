// History reads of a store of 1,000 commits over 100 drawings (about 110 MB of blobs) against git
// on the same history: listing with the oldest commit found by its 7-digit prefix (git log and
// git rev-parse), cold (the first call of a new process, over the store's verified index),
// warm (a later call of the same process) and with every record changed on disk (each read and
// verified again); auditing (git fsck --full); and exporting the head, flushed (git archive,
// tar -x, sync -f). Times cover the operation only (manual timing, set-up and clean-up left out);
// each git benchmark reports git_over_kalvgit, git's time over ours, for every measure of ours it
// matches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench/kalvgit/git_runner.h"
#include "core/hash/sha256.h"
#include "kalvgit/commit_record.h"
#include "kalvgit/file_services.h"
#include "kalvgit/history.h"
#include "kalvgit/internal/commit_cache.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "kalvgit/snapshot_export.h"
#include "kalvgit/version_commands.h"

namespace {

namespace fs = std::filesystem;

// Builds one synthetic history in two stores and times the same three jobs on each: list and look
// up, audit, export. Histories writes both copies from the same bytes on first use, and the
// benchmarks share that instance. Each benchmark of our side leaves its mean time in ourSeconds,
// and the git benchmark registered after it divides its own mean by that, so ours has to run
// first. A failed step skips the benchmark before a mean or a ratio is reported.
constexpr int kDrawingCount = 100;
constexpr int kCommitCount = 1000;
constexpr std::size_t kDrawingBytes = 100000;  // every commit after the first rewrites one
constexpr auto kGitLimit = std::chrono::seconds(900);
// Every distinct blob of the history, and the files of the head commit.
constexpr std::int64_t kHistoryBytes =
    std::int64_t{kDrawingCount + kCommitCount - 1} * std::int64_t{kDrawingBytes};
// 100 files of 100,000 bytes make 10,000,000 bytes; the history above has 100 + 999 blobs,
// 109,900,000 bytes.
constexpr std::int64_t kHeadBytes = std::int64_t{kDrawingCount} * std::int64_t{kDrawingBytes};

// Spreads the drawings over ten folders by last digit: index 37 becomes sheets7/sheet37.dwg.
std::string drawingName(int index) {
  return "sheets" + std::to_string(index % 10) + "/sheet" + std::to_string(index) + ".dwg";
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// One history written twice: straight into a ".kalvgit" store (records and blobs as commits
// would leave them) and into git through fast-import. Built once, removed at exit.
class Histories {
 public:
  Histories() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvgit-history-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
    // this call.
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    fs::create_directories(kalvgitRoot());
    fs::create_directories(gitRoot());
    if (!kv::kalvgit::initRepository(kalvgitRoot()).ok) std::abort();

    std::ofstream stream(folder_ / "history.fi", std::ios::binary);
    // The fixed seed gives the same contents on each run, and random bytes leave compression and
    // deltas little to gain.
    std::mt19937_64 random(0x4b48u);
    std::string content(kDrawingBytes, '\0');
    // The current state of each drawing, carried from commit to commit. A commit changes one
    // entry, yet its record lists all 100 files, in name order.
    std::map<std::string, kv::kalvgit::CommitFile> files;
    std::string parent;
    for (int c = 0; c < kCommitCount; ++c) {
      kv::kalvgit::Commit commit;
      commit.parent = parent;
      commit.branch = "main";
      commit.message = "commit " + std::to_string(c);
      // Derived from the message and not drawn at random, so the nonce is the same on each run.
      commit.nonce = kv::sha256Hex(std::string_view(commit.message));
      // Commits lie one second apart in both copies: for c = 5 this is 1700000005000, and the git
      // stream gets 1700000005.
      commit.when = 1700000000000u + static_cast<std::uint64_t>(c) * 1000u;
      // No "from" line is needed: fast-import continues from the branch tip it already holds, so
      // files not named in a commit carry over. Only the first commit gets a mark, the one the
      // marks file is read for below.
      stream << "commit refs/heads/main\n"
             << (c == 0 ? "mark :1\n" : "") << "committer bench <bench@example.invalid> "
             << 1700000000 + c << " +0000\ndata " << commit.message.size() << '\n'
             << commit.message << '\n';
      // Commit 0 writes drawings 0 to 99. Later ones rewrite a single drawing in turn: commit 1
      // takes 0, commit 100 takes 99 and commit 101 starts again at 0.
      const int first = c == 0 ? 0 : (c - 1) % kDrawingCount;
      const int last = c == 0 ? kDrawingCount : first + 1;
      for (int d = first; d < last; ++d) {
        // Fills the buffer eight bytes at a time. The drawing size must stay a multiple of 8 (now
        // 12,500 words), or the tail would keep its old bytes.
        for (std::size_t k = 0; k + 8 <= content.size(); k += 8) {
          const std::uint64_t value = random();
          std::memcpy(content.data() + k, &value, 8);
        }
        const std::string name = drawingName(d);
        const std::string digest = kv::sha256Hex(std::string_view(content));
        writeBytes(kv::kalvgit::blobPath(kalvgitRoot(), digest), content);
        files[name] = {name, digest, content.size()};
        // The byte count covers the content only; the newline after it is the optional separator
        // fast-import accepts.
        stream << "M 100644 inline " << name << "\ndata " << content.size() << '\n'
               << content << '\n';
      }
      // Runs after the rewrite above, so the record names the new digest.
      for (const auto& [name, file] : files)
        commit.files.push_back(file);
      // The id is computed last, once parent, times and files are set; the field holds 64 zeros
      // during the call.
      commit.id = std::string(64, '0');
      commit.id = kv::kalvgit::computeCommitId(commit);
      writeBytes(kv::kalvgit::commitRecordPath(kalvgitRoot(), commit.id),
                 kv::kalvgit::serializeCommit(commit));
      if (c == 0) oldest_ = commit.id;
      parent = commit.id;
    }
    // Closing flushes the buffered end of the stream, which git reads from the file further down.
    stream.close();
    // The branch is pointed at the last commit only after all records and blobs are written.
    if (!kv::kalvgit::publishMetadataAtomically(kv::kalvgit::branchPath(kalvgitRoot(), "main"),
                                                kv::kalvgit::formatBranchHead(parent), true)
             .ok)
      std::abort();
    head_ = parent;

    std::string reason;
    if (!kv::bench::runGit(gitRoot(), {"init", "-q", "-b", "main"}, kGitLimit, &reason) ||
        !kv::bench::runGit(
            gitRoot(), {"fast-import", "--quiet", "--export-marks=" + (folder_ / "marks").native()},
            kGitLimit, &reason, folder_ / "history.fi")) {
      std::fprintf(stderr, "git mirror failed: %s\n", reason.c_str());
      std::abort();
    }
    // The stream repeats every blob, about 110 MB, and nothing reads it after the import.
    fs::remove(folder_ / "history.fi");
    // git names the first commit by its own hash: ":1 <hash>" in the marks file.
    std::ifstream marks(folder_ / "marks");
    std::string mark;
    if (!(marks >> mark >> gitOldest_) || mark != ":1") std::abort();
  }
  ~Histories() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path kalvgitRoot() const { return folder_ / "kalvgit"; }
  fs::path gitRoot() const { return folder_ / "git"; }
  fs::path exportTarget() const { return folder_ / "export"; }
  const std::string& head() const { return head_; }
  const std::string& oldest() const { return oldest_; }
  const std::string& gitOldest() const { return gitOldest_; }

 private:
  fs::path folder_;
  std::string head_;
  std::string oldest_;
  std::string gitOldest_;
};

const Histories& histories() {
  static const Histories instance;
  return instance;
}

// Mean seconds per iteration of our side of each comparison, read by the git side.
std::map<std::string, double>& ourSeconds() {
  // Being ordered by name matters little, but living for the whole process does: the entries must
  // outlast the benchmark that wrote them.
  static std::map<std::string, double> seconds;
  return seconds;
}

void recordOurs(benchmark::State& state, const std::string& name, double seconds) {
  // Call this after the loop, when iterations() is the full count. A second run under the same
  // name replaces the first value.
  ourSeconds()[name] = seconds / static_cast<double>(state.iterations());
}

// Matches by prefix and keeps the rest as the counter's suffix: "log" finds log_cold and yields
// git_over_kalvgit_cold, while "audit" has an empty suffix. With git at 50 ms and ours at 10 ms
// the counter is 5. Without a recorded time no counter appears.
void reportRatio(benchmark::State& state, const std::string& name, double gitSeconds) {
  const double gitMean = gitSeconds / static_cast<double>(state.iterations());
  for (const auto& [ours, seconds] : ourSeconds()) {
    if (seconds <= 0 || ours.rfind(name, 0) != 0) continue;
    const std::string suffix = ours.substr(name.size());
    state.counters["git_over_kalvgit" + suffix] = gitMean / seconds;
  }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Turns a failed git command into a skipped benchmark. The caller must return at once on false, so
// that no time is set for the broken iteration.
bool git(benchmark::State& state, const std::vector<std::string>& args,
         const fs::path& stdinFile = {}) {
  std::string reason;
  if (kv::bench::runGit(histories().gitRoot(), args, kGitLimit, &reason, stdinFile)) return true;
  state.SkipWithError(reason.c_str());
  return false;
}

// Seven hex digits give about 268 million values, so a clash among 1,000 commits is unlikely; one
// would make the prefix ambiguous.
constexpr std::size_t kCommitPrefixDigits = 7;
// Far above the 1,000 commits, so the limit does not cut the listing short.
constexpr std::uint64_t kListLimit = 100000;

// A record whose file times changed is verified again.
void touchCommitRecords(const Histories& h) {
  const auto now = fs::file_time_type::clock::now();
  // Takes the folder of the head's record as the folder of all records; the iterator does not go
  // down into subfolders.
  const fs::path records = kv::kalvgit::commitRecordPath(h.kalvgitRoot(), h.head()).parent_path();
  for (const auto& entry : fs::directory_iterator(records))
    if (entry.is_regular_file()) fs::last_write_time(entry.path(), now);
}

// The values are the benchmark's Arg numbers and also index kNames, so all three must change
// together.
enum class Read : std::int64_t { kWarm = 0, kCold = 1, kChanged = 2 };

// The listing and the prefix lookup. Cold forgets what the process verified before each call,
// as a new process starts; changed touches every record first.
void BM_KalvGitListHistory(benchmark::State& state) {
  const Histories& h = histories();
  const auto read = static_cast<Read>(state.range(0));
  const std::string prefix = h.oldest().substr(0, kCommitPrefixDigits);
  double seconds = 0;
  // An untimed first listing, so that the warm case already starts as a later call.
  kv::kalvgit::listHistory(h.kalvgitRoot(), kListLimit);
  for (auto _ : state) {
    // Both preparations come before the clock starts and stay out of the measured time.
    if (read == Read::kCold) kv::kalvgit::internal::forgetVerifiedCommits();
    if (read == Read::kChanged) touchCommitRecords(h);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<kv::kalvgit::SharedCommit> history =
        kv::kalvgit::listHistory(h.kalvgitRoot(), kListLimit);
    const std::optional<std::string> found =
        kv::kalvgit::resolveCommitSpec(h.kalvgitRoot(), prefix);
    const double elapsed = secondsSince(start);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    if (history.size() != kCommitCount) return state.SkipWithError("history incomplete");
    // An empty optional compares unequal to a string, so a prefix that was not found ends here
    // too.
    if (found != h.oldest()) return state.SkipWithError("prefix not resolved");
  }
  state.SetItemsProcessed(state.iterations() * kCommitCount);
  static constexpr const char* kNames[] = {"log_warm", "log_cold", "log_changed"};
  recordOurs(state, kNames[state.range(0)], seconds);
}
// A fixed iteration count spares the trial runs the library would otherwise use to choose one; the
// time it reports comes from SetIterationTime.
BENCHMARK(BM_KalvGitListHistory)
    ->ArgName("warm0_cold1_changed2")
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Two git processes run per iteration, and their start-up is part of the time. Output is
// discarded, so only the exit status tells whether the prefix resolved; ^{commit} demands that it
// names a commit.
void BM_GitLog(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!git(state, {"log", "--format=%H"})) return;
    const std::string prefix = histories().gitOldest().substr(0, kCommitPrefixDigits);
    if (!git(state, {"rev-parse", "--quiet", "--verify", prefix + "^{commit}"})) return;
    const double elapsed = secondsSince(start);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  state.SetItemsProcessed(state.iterations() * kCommitCount);
  reportRatio(state, "log", seconds);
}
BENCHMARK(BM_GitLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_KalvGitAuditHistory(benchmark::State& state) {
  const Histories& h = histories();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Fresh counts for each iteration, so the totals checked below belong to one audit.
    kv::kalvgit::AuditCounts counts;
    const kv::kalvgit::Status status = kv::kalvgit::auditHistory(h.kalvgitRoot(), counts);
    const double elapsed = secondsSince(start);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    // Expects 1,000 commits and 1,099 blobs, the 100 of the first commit plus one for each of the
    // other 999. A short count fails even when the status is ok, so an audit that skipped data is
    // not timed as a fast one.
    if (!status.ok || counts.commits != kCommitCount ||
        counts.blobs != static_cast<std::uint64_t>(kDrawingCount + kCommitCount - 1))
      return state.SkipWithError(("audit failed: " + status.message).c_str());
  }
  state.SetBytesProcessed(state.iterations() * kHistoryBytes);
  recordOurs(state, "audit", seconds);
}
BENCHMARK(BM_KalvGitAuditHistory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_GitFsckFull(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!git(state, {"fsck", "--full"})) return;
    const double elapsed = secondsSince(start);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  // Uses the same byte total as our audit, so the two throughput figures can be compared directly.
  state.SetBytesProcessed(state.iterations() * kHistoryBytes);
  reportRatio(state, "audit", seconds);
}
BENCHMARK(BM_GitFsckFull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_KalvGitExportHead(benchmark::State& state) {
  const Histories& h = histories();
  double seconds = 0;
  for (auto _ : state) {
    // Clears the previous iteration's files before the clock starts, so each export writes to an
    // absent target.
    fs::remove_all(h.exportTarget());
    const auto start = std::chrono::steady_clock::now();
    const kv::kalvgit::Status status =
        kv::kalvgit::exportSnapshot(h.kalvgitRoot(), h.head(), h.exportTarget(), {});
    const double elapsed = secondsSince(start);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    if (!status.ok) return state.SkipWithError(("export failed: " + status.message).c_str());
  }
  fs::remove_all(h.exportTarget());
  state.SetBytesProcessed(state.iterations() * kHeadBytes);
  recordOurs(state, "export", seconds);
}
BENCHMARK(BM_KalvGitExportHead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_GitArchiveExtractSynced(benchmark::State& state) {
  const Histories& h = histories();
  // Lies beside the export folder, inside the temporary folder, so the Histories destructor also
  // removes what an early return leaves behind.
  const fs::path archive = h.exportTarget().native() + ".tar";
  double seconds = 0;
  for (auto _ : state) {
    fs::remove_all(h.exportTarget());
    fs::remove(archive);
    const auto start = std::chrono::steady_clock::now();
    // tar -C needs an existing folder, so creating it counts as part of the export.
    fs::create_directory(h.exportTarget());
    std::string reason;
    if (!git(state, {"archive", "--format=tar", "-o", archive.native(), "HEAD"})) return;
    // The || runs sync only after tar succeeded. sync -f flushes the file system that holds the
    // target, and the clock stops after that.
    if (!kv::bench::runProgram("tar", {"-xf", archive.native(), "-C", h.exportTarget().native()},
                               kGitLimit, &reason) ||
        !kv::bench::runProgram("sync", {"-f", h.exportTarget().native()}, kGitLimit, &reason))
      return state.SkipWithError(reason.c_str());
    const double elapsed = secondsSince(start);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  fs::remove_all(h.exportTarget());
  fs::remove(archive);
  state.SetBytesProcessed(state.iterations() * kHeadBytes);
  reportRatio(state, "export", seconds);
}
BENCHMARK(BM_GitArchiveExtractSynced)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace

// Benchmarks run by default in the order they are registered above, which puts each of ours before
// its git peer. A filter that selects only the git side leaves the ratio counters out.
BENCHMARK_MAIN();
