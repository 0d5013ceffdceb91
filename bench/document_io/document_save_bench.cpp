// Saving and opening a 1,000,000-entity drawing as a ".kvbin" file, checkpoint capture, and one
// save killed with SIGKILL half way, beside ezdxf saving and reading the same drawing as DXF
// (bench/document_io/ezdxf_save_open.py under /usr/bin/python3, run through the restricted
// launcher in the same run). The closing lines print the ratios.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/peak_memory.h"
#include "core/curve/bulge_polyline.h"
#include "document/document.h"
#include "document_io/native/native_file.h"
#include "document_io/revision/document_checkpoint.h"
#include "platform/process/child_process.h"
#include "platform/process/restricted_process.h"

namespace kv {
namespace {

// Split into four equal kinds of 250,000, so keep it divisible by 4: BM_KilledSaveOnce compares
// the opened entity count with kEntities + kDefinitions.
constexpr int kEntities = 1000000;
constexpr int kDefinitions = 1000;
constexpr int kInstances = 10000;
constexpr int kCircleSegments = 32;
constexpr std::chrono::seconds kPeerTimeLimit{1800};
constexpr char kSaveChildFlag[] = "--save-child=";

struct PeerFigures {
  double saveSeconds = 0.0;
  double openSeconds = 0.0;
  double bytes = 0.0;
  double peakMiB = 0.0;
};

// Filled by the benchmarks and by RatioReporter, then read by main for the closing lines. A zero
// time or an empty optional means that benchmark gave no result, and main then leaves out the
// lines that need it.
struct Figures {
  double saveSeconds = 0.0;
  double openSeconds = 0.0;
  double captureSeconds = 0.0;
  double reusedCaptureSeconds = 0.0;
  double bytes = 0.0;
  double peakMiB = 0.0;
  std::optional<bool> killedSaveKeptADrawing;
  std::optional<PeerFigures> ezdxf;
};

Figures& figures() {
  static Figures value;
  return value;
}

// The drawing ezdxf_save_open.py builds: lines, closed 8-vertex polylines, circles (held as
// closed curves) and texts in equal shares, 1,000 one-line blocks and 10,000 inserts.
Document buildDrawing() {
  Document document;
  const EntityStyle style;
  for (int i = 0; i < kEntities / 4; ++i) {
    // Places the shapes on a grid 1000 columns wide with a step of 10: i = 2345 lands at x = 3450,
    // y = 20.
    const double x = (i % 1000) * 10.0;
    const double y = (i / 1000) * 10.0;
    Vec2 a{x, y};
    Vec2 b{x + 5.0, y + 3.0};
    document.store.addLine(a, b, style);
    std::vector<PolylineVertex> ring(8);
    for (int k = 0; k < 8; ++k) {
      // Eight corners 45 degrees apart on a radius of 4. The first corner is not repeated, as the
      // true passed to addPolyline closes the ring.
      ring[k].point = {x + 4.0 * std::cos(k * M_PI / 4), y + 4.0 * std::sin(k * M_PI / 4)};
    }
    document.store.addPolyline(ring, true, style);
    std::vector<Vec2> circle(kCircleSegments);
    for (int k = 0; k < kCircleSegments; ++k) {
      const double angle = 2.0 * M_PI * k / kCircleSegments;
      circle[k] = {x + 2.5 * std::cos(angle), y + 2.5 * std::sin(angle)};
    }
    document.store.addPath(circle, true, EntityKind::kCurve, style);
    Vec2 at{x, y};
    document.store.addText(at, "T" + std::to_string(i), 1.5, 0.0, style, "txt.shx", 0, 0.0, 1.0);
  }
  std::vector<std::uint32_t> definitions;
  for (int d = 0; d < kDefinitions; ++d) {
    Vec2 a{0.0, 0.0};
    Vec2 b{1.0, static_cast<double>(d % 7)};
    // A block's line goes into the store first and its id is then handed over as the block's
    // member, so the store ends up with 1,001,000 entities.
    const std::uint64_t line = document.store.addLine(a, b, style);
    definitions.push_back(
        document.blocks.createDefinitionWithMembers("B" + std::to_string(d), {line}));
  }
  // Each definition is placed ten times. For n = 1234 the insert uses definitions[234] at tx =
  // 680, ty = 240.
  for (int n = 0; n < kInstances; ++n) {
    AffineFunction2D placement;
    placement.tx = (n % 100) * 20.0;
    placement.ty = (n / 100) * 20.0;
    document.blocks.addInstance(definitions[n % kDefinitions], placement, 0, 0, "");
  }
  return document;
}

// Built once, on the first call, and shared by the save and capture benchmarks. They call it
// before their loops, so building is not part of their times.
const Document& drawing() {
  static const Document value = buildDrawing();
  return value;
}

std::filesystem::path benchFolder() {
  static const std::filesystem::path folder = [] {
    // mkdtemp replaces the X characters inside this string, so the path is made from it only after
    // the call. The static keeps one folder for the whole process.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kv-document-save-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::filesystem::path();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Leaves drawing.kvbin and its size behind. BM_OpenNative opens that file, and BM_KilledSaveOnce
// takes its half-way mark from the size, so this benchmark has to be registered ahead of both.
void BM_SaveNative(benchmark::State& state) {
  const Document& document = drawing();
  const auto target = benchFolder() / "drawing.kvbin";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!document.saveKvbinFile(target, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(secondsSince(start));
  }
  Figures& f = figures();
  f.bytes = static_cast<double>(std::filesystem::file_size(target));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
  state.counters["MB"] = f.bytes / 1e6;
}
BENCHMARK(BM_SaveNative)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OpenNative(benchmark::State& state) {
  const bench::OwnPeak ownPeak;
  const auto target = benchFolder() / "drawing.kvbin";
  for (auto _ : state) {
    // Declared before the clock starts and destroyed after the time is recorded, so neither
    // creating nor dropping the document counts as opening.
    Document opened;
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!openKvbinFile(opened, target, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(secondsSince(start));
    // Checked after the time is set, which keeps the check out of the figure.
    if (opened.blocks.instances().size() != kInstances) state.SkipWithError("wrong drawing");
  }
  figures().peakMiB = ownPeak.mib();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * figures().bytes));
  state.counters["peak_rss_MiB"] = figures().peakMiB;
}
BENCHMARK(BM_OpenNative)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Argument 0 captures from nothing; argument 1 passes an earlier capture of the same unchanged
// drawing. reusedImage must match the argument, so a reuse that silently became a full capture
// fails instead of being reported as a slow reuse.
void BM_CaptureCheckpoint(benchmark::State& state) {
  const Document& document = drawing();
  const bool reuse = state.range(0) != 0;
  DocumentCheckpoint previous;
  if (reuse && !document.captureCheckpoint(previous)) state.SkipWithError("capture failed");
  for (auto _ : state) {
    DocumentCheckpoint checkpoint;
    if (!document.captureCheckpoint(checkpoint, nullptr, reuse ? &previous : nullptr) ||
        checkpoint.reusedImage != reuse) {
      state.SkipWithError("capture failed");
      return;
    }
    benchmark::DoNotOptimize(checkpoint.nativeImage.data());
  }
}
BENCHMARK(BM_CaptureCheckpoint)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Returns -1 for a file that does not exist yet, which is below any half-way mark and keeps the
// wait in BM_KilledSaveOnce going.
std::int64_t sizeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// A child (this program again) saves the drawing over an older one and is killed once its
// temporary file is half written; the target must open as one of the two drawings.
void BM_KilledSaveOnce(benchmark::State& state) {
  const auto target = benchFolder() / "killed.kvbin";
  // The wait below relies on the save writing to the target's name with ".tmp" added.
  auto temporary = target;
  temporary += ".tmp";
  Document older;
  Vec2 p{1, 1};
  older.store.addPoint(p, EntityStyle{});
  for (auto _ : state) {
    std::string error;
    if (!older.saveKvbinFile(target, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    platform::ChildProcess child;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    if (!child.start({self, kSaveChildFlag + target.string()})) {
      state.SkipWithError("child did not start");
      return;
    }
    // For a drawing of 80 MB the child is killed once 40 MB are written. If BM_SaveNative was
    // filtered out, bytes is 0 and the wait ends as soon as the temporary file exists.
    const auto half = static_cast<std::int64_t>(figures().bytes / 2);
    // The running() test ends the wait when the child exits before the mark is seen; without it
    // the loop could spin forever. SIGKILL follows because a process cannot catch it, so the child
    // gets no chance to finish or tidy up.
    while (sizeOf(temporary) < half && child.running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child.pid(), SIGKILL);
    child.stop(std::chrono::milliseconds(0));
    Document opened;
    // The older drawing holds one point and the new one 1,001,000 entities, so the count alone
    // tells which of them was opened.
    const std::size_t whole = static_cast<std::size_t>(kEntities + kDefinitions);
    // The last condition saves once more over whatever the kill left behind, so leftovers that
    // block later saves count as a failure too.
    const bool ok =
        openKvbinFile(opened, target, &error) &&
        (opened.store.entityIds().size() == 1 || opened.store.entityIds().size() == whole) &&
        older.saveKvbinFile(target, &error);
    figures().killedSaveKeptADrawing = ok;
    state.counters["old_or_new"] = ok ? 1 : 0;
    if (!ok) state.SkipWithError("killed save left neither drawing");
  }
}
BENCHMARK(BM_KilledSaveOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

// Gives no figures unless the script was launched, exited with 0 and wrote all four values. The
// result name is relative and is read back from the folder handed to the launcher.
std::optional<PeerFigures> runEzdxfPeer() {
  const std::filesystem::path folder = benchFolder() / "ezdxf";
  std::filesystem::create_directories(folder);
  const std::vector<std::string> argv{
      "/usr/bin/python3",         KV_BENCH_DOCUMENT_IO_SOURCES "/ezdxf_save_open.py",
      std::to_string(kEntities),  std::to_string(kDefinitions),
      std::to_string(kInstances), "result.txt"};
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(process, argv, folder) ||
      process.wait(kPeerTimeLimit) != 0) {
    return std::nullopt;
  }
  std::ifstream result(folder / "result.txt");
  PeerFigures peer;
  int seen = 0;
  std::string key;
  std::string value;
  while (result >> key >> value) {
    double number = 0.0;
    // A value that is not a number is skipped and not counted, so seen stays short of four and the
    // whole result is dropped below.
    if (std::from_chars(value.data(), value.data() + value.size(), number).ec != std::errc()) {
      continue;
    }
    for (auto [name, field] :
         {std::pair{"save_seconds", &peer.saveSeconds},
          std::pair{"open_seconds", &peer.openSeconds}, std::pair{"bytes", &peer.bytes},
          std::pair{"peak_rss_mib", &peer.peakMiB}}) {
      if (key == name) {
        *field = number;
        ++seen;
      }
    }
  }
  if (seen != 4) return std::nullopt;
  return peer;
}

void BM_EzdxfSaveOpen(benchmark::State& state) {
  for (auto _ : state) {
    const std::optional<PeerFigures> peer = runEzdxfPeer();
    if (!peer) {
      state.SkipWithError("ezdxf peer did not run (is python3-ezdxf installed?)");
      return;
    }
    // The reported time is the sum of the script's own two figures, not the time its process took.
    state.SetIterationTime(peer->saveSeconds + peer->openSeconds);
    state.counters["save_s"] = peer->saveSeconds;
    state.counters["open_s"] = peer->openSeconds;
    state.counters["MB"] = peer->bytes / 1e6;
    state.counters["peak_rss_MiB"] = peer->peakMiB;
    figures().ezdxf = peer;
  }
}
BENCHMARK(BM_EzdxfSaveOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

// Keeps the fastest time of each of our runs so the ratios can be printed after them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    kv::Figures& f = kv::figures();
    for (const Run& run : runs) {
      // The adjusted time comes in the run's own unit. The runs picked out below are registered in
      // milliseconds, so 2500 becomes 2.5 s; changing a Unit() there means changing this divisor.
      const double seconds = run.GetAdjustedRealTime() / 1e3;
      const std::string name = run.benchmark_name();
      // Matched by prefix because the library appends parts such as the iteration count to the
      // name.
      if (name.starts_with("BM_SaveNative")) f.saveSeconds = seconds;
      if (name.starts_with("BM_OpenNative")) f.openSeconds = seconds;
      if (name.starts_with("BM_CaptureCheckpoint/0")) f.captureSeconds = seconds;
      if (name.starts_with("BM_CaptureCheckpoint/1")) f.reusedCaptureSeconds = seconds;
    }
  }
};

int main(int argc, char** argv) {
  // Handled before the benchmark library starts, so the child of BM_KilledSaveOnce only saves and
  // exits. Being a fresh process, it builds its own copy of the drawing first.
  if (argc == 2 && std::string_view(argv[1]).starts_with(kv::kSaveChildFlag)) {
    // sizeof counts the terminating zero, so 14 - 1 = 13 skips exactly the flag's characters and
    // leaves the path.
    const std::string target(argv[1] + sizeof kv::kSaveChildFlag - 1);
    return kv::drawing().saveKvbinFile(target) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const kv::Figures& f = kv::figures();
  const double mb = f.bytes / 1e6;
  // Skips the line when a filter left out either benchmark, which also keeps the divisions by
  // these times away from zero.
  if (f.saveSeconds > 0.0 && f.openSeconds > 0.0) {
    std::printf(
        "kvbin: %.1f MB, save %.3f s (%.0f MB/s), open %.3f s (%.0f MB/s), peak RSS %.0f MiB; "
        "checkpoint %.3f s, reused %.3f s\n",
        mb, f.saveSeconds, mb / f.saveSeconds, f.openSeconds, mb / f.openSeconds, f.peakMiB,
        f.captureSeconds, f.reusedCaptureSeconds);
  }
  if (f.killedSaveKeptADrawing) {
    std::printf("killed save: target %s\n",
                *f.killedSaveKeptADrawing ? "held the old or the new drawing" : "was damaged");
  }
  // Time ratios are ezdxf over kvbin, the size ratio the other way round: 30 s against 2 s prints
  // 15.0x, while 50 MB against 200 MB prints 0.25x.
  if (f.ezdxf && f.saveSeconds > 0.0 && f.openSeconds > 0.0) {
    const kv::PeerFigures& p = *f.ezdxf;
    std::printf(
        "ezdxf DXF: %.1f MB, save %.2f s, open %.2f s, peak RSS %.0f MiB; kvbin saves %.1fx and "
        "opens %.1fx faster, in %.2fx the bytes\n",
        p.bytes / 1e6, p.saveSeconds, p.openSeconds, p.peakMiB, p.saveSeconds / f.saveSeconds,
        p.openSeconds / f.openSeconds, f.bytes / p.bytes);
  }
  // The error_code overload keeps a failed clean-up from throwing after the figures are printed.
  std::error_code ignored;
  std::filesystem::remove_all(kv::benchFolder(), ignored);
  return 0;
}
