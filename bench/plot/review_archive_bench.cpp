// The review archive: reading and validating a 100,000-row manifest beside Python's csv module
// applying the same rules (bench/plot/review_archive_peer.py), an append to a 10,000-row archive,
// and a merge of 1,000 captures into an archive of 1,000. Prints the figures at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "plot/review_archive/review_archive.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// The report in main has the row counts as fixed text, so a change to these constants needs the
// same change there.
constexpr std::size_t kReadRows = 100000;
constexpr std::size_t kAppendRows = 10000;
constexpr std::size_t kMergeRows = 1000;
constexpr std::int64_t kFirstCaptureTime = 1797377738;

// Every field follows from the id alone. The functions below rely on this to build the same record
// again, for instance to find its image name, without storing it.
ReviewCaptureRecord benchRecord(std::uint64_t id) {
  ReviewCaptureRecord record;
  record.capture_id = id;
  record.utc_time = kFirstCaptureTime + static_cast<std::int64_t>(id);
  record.entity_id = 1000 + id;
  // Multiplying by 0.1 gives values that are not all short decimals: id 3 yields
  // 0.30000000000000004.
  record.min_x = 0.1 * static_cast<double>(id);
  record.min_y = -3.25;
  record.max_x = record.min_x + 120.5;
  record.max_y = 77.125;
  record.width_px = 1280;
  record.height_px = 800;
  record.geometry_revision = id * 3;
  // Every tenth name holds a comma, which CSV must quote, so 10,000 of the 100,000 rows take the
  // reader through a quoted field.
  record.source_drawing = id % 10 == 0 ? "site, phase 2.kvbin" : "site.kvbin";
  // Comes last because the name is built from the entity id and time set above.
  record.image = reviewCaptureImageName(id, record.entity_id, record.utc_time);
  return record;
}

// Covers ids from firstId up to firstId + rows - 1, after one header line.
std::string manifestOf(std::size_t rows, std::uint64_t firstId = 1) {
  std::string text = std::string(kReviewManifestHeader) + "\n";
  for (std::uint64_t id = firstId; id < firstId + rows; ++id)
    text += formatReviewManifestRow(benchRecord(id), true);
  return text;
}

// An archive of rows with their images, written directly.
void fillArchive(const std::filesystem::path& root, std::size_t rows, std::uint64_t firstId = 1) {
  // The folder must exist before the manifest and images can be written into it.
  std::filesystem::create_directories(root);
  test::writeFileBytes(reviewManifestPath(root), manifestOf(rows, firstId));
  // Each row gets a file under the name its record gives. The content is three bytes of text and
  // not a real picture.
  for (std::uint64_t id = firstId; id < firstId + rows; ++id)
    test::writeFileBytes(root / benchRecord(id).image, "PNG");
}

struct Figures {
  std::optional<bench::PeerMeasurement> python;
};

// One object, made on the first call, shared by the Python benchmark and main.
Figures& figures() {
  static Figures f;
  return f;
}

void BM_ReviewManifestRead(benchmark::State& state) {
  test::TempDir dir;
  test::writeFileBytes(dir / "manifest.csv", manifestOf(kReadRows));
  std::size_t rows = 0;
  for (auto _ : state)
    rows = readReviewManifest(dir / "manifest.csv").records.size();
  // A reader that dropped rows would look faster, so a short count fails the benchmark. The check
  // sits after the loop and is not timed.
  if (rows != kReadRows) state.SkipWithError("the manifest did not read whole");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReadRows));
}
BENCHMARK(BM_ReviewManifestRead)->Unit(benchmark::kMillisecond);

void BM_PythonCsvManifestRead(benchmark::State& state) {
  const std::string manifest = manifestOf(kReadRows);
  for (auto _ : state) {
    const auto measured = bench::runPythonPeer(KV_BENCH_PLOT_SOURCES "/review_archive_peer.py",
                                               {"manifest.csv"}, {{"manifest.csv", manifest}});
    // The empty result is tested first, as items can only be read when the peer returned a
    // measurement.
    if (!measured || measured->items != kReadRows) {
      state.SkipWithError("the Python peer did not read the manifest whole");
      return;
    }
    state.SetIterationTime(measured->seconds);
    // Each iteration overwrites the last, so main compares against the third run and not an
    // average.
    figures().python = measured;
  }
}
BENCHMARK(BM_PythonCsvManifestRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ReviewAppendTo10000(benchmark::State& state) {
  test::TempDir dir;
  const std::filesystem::path root = dir / "site.reviews";
  fillArchive(root, kAppendRows);
  // Ids 1 to 10,000 are taken by fillArchive, so the first append uses 10,001. The archive grows
  // by one row per iteration and ends at 10,020.
  std::uint64_t id = kAppendRows + 1;
  for (auto _ : state) {
    const ReviewCaptureRecord record = benchRecord(id++);
    // The image is in place before its row is added, and writing it is part of the measured time.
    test::writeFileBytes(root / record.image, "PNG");
    if (!appendReviewCapture(root, record)) state.SkipWithError("the append failed");
  }
}
BENCHMARK(BM_ReviewAppendTo10000)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ReviewMerge1000Into1000(benchmark::State& state) {
  for (auto _ : state) {
    // A merge uses up its source folder, so each iteration needs two new archives; they are built
    // with the clock stopped.
    state.PauseTiming();
    test::TempDir dir;
    fillArchive(dir / "site.reviews", kMergeRows);
    // Both archives hold ids 1 to 1,000 with the same times, entities and image names. Every
    // incoming capture therefore clashes with one already there, and the merge must keep both.
    fillArchive(dir / "Untitled", kMergeRows);
    state.ResumeTiming();
    if (!mergeReviewArchive(dir / "site.reviews", dir / "Untitled"))
      state.SkipWithError("the merge failed");
    state.PauseTiming();
    // Success means 2,000 rows in the target and no source folder left, so a merge that dropped
    // clashing captures would fail here.
    if (loadReviewManifest(dir / "site.reviews").size() != 2 * kMergeRows ||
        std::filesystem::exists(dir / "Untitled"))
      state.SkipWithError("the merge did not take every capture over");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReviewMerge1000Into1000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  const kv::Figures& f = kv::figures();
  const double read = reporter.secondsOf("BM_ReviewManifestRead");
  if (f.python && read > 0.0)
    std::printf("Manifest of 100,000 rows: read %.1f ms; Python csv %.1f ms: %.1fx faster\n",
                read * 1e3, f.python->seconds * 1e3, f.python->seconds / read);
  // A fixed iteration count becomes part of the benchmark's name, hence the suffixes. If
  // Iterations changes in a registration, the name here must change with it.
  std::printf("Append to 10,000 rows: %.2f ms; merge of 1,000 into 1,000: %.3f s\n",
              reporter.secondsOf("BM_ReviewAppendTo10000/iterations:20") * 1e3,
              reporter.secondsOf("BM_ReviewMerge1000Into1000/iterations:3"));
  return 0;
}
