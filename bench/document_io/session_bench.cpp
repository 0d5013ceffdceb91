// The undo journal and autosave on a 1,000,000-entity drawing: recording a checkpoint when
// nothing changed and after one edit, undo and redo latency, how many checkpoints the 256 MiB
// budget keeps, and the autosave of one dirty tab. There is no outside peer for these figures.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "document/document.h"
#include "document_io/autosave/autosave_timer.h"
#include "document_io/session/document_session_manager.h"
#include "document_io/session/revision_journal.h"

namespace kv {
namespace {

// Times journal and autosave calls against drawings built in memory. Each benchmark makes its own
// drawing and its own journal or tab manager, so the edits of one never reach another. Preparation
// stays out of the figures by sitting before the loop or between PauseTiming and ResumeTiming.
constexpr int kEntities = 1000000;

// Integer remainder and division lay the lines out in rows of 1000, 10 units apart: i = 12345
// gives column 345 and row 12, so a line from (3450, 120) to (3455, 123).
Document buildDrawing() {
  Document document;
  for (int i = 0; i < kEntities; ++i) {
    Vec2 a{(i % 1000) * 10.0, (i / 1000) * 10.0};
    Vec2 b{a.x + 5.0, a.y + 3.0};
    document.store.addLine(a, b, EntityStyle{});
  }
  return document;
}

// Callers count steps from 1, so each added line has negative coordinates and stays clear of the
// grid, which starts at (0, 0); step 3 runs from (-30, -5) to (-30, -1).
void addEditLine(Document& document, int step) {
  Vec2 a{-10.0 * step, -5.0};
  Vec2 b{-10.0 * step, -1.0};
  document.store.addLine(a, b, EntityStyle{});
}

void BM_RecordUnchanged(benchmark::State& state) {
  Document document = buildDrawing();
  RevisionJournal journal;
  journal.start(document, "Session baseline");
  for (auto _ : state)
    benchmark::DoNotOptimize(journal.recordCheckpoint(document, "same"));
  state.counters["entries"] = static_cast<double>(journal.entries().size());
}

void BM_RecordAfterOneEdit(benchmark::State& state) {
  Document document = buildDrawing();
  RevisionJournal journal;
  journal.start(document, "Session baseline");
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    addEditLine(document, ++step);
    state.ResumeTiming();
    if (!journal.recordCheckpoint(document, "LINE")) state.SkipWithError("record failed");
  }
  state.counters["entries kept"] = static_cast<double>(journal.entries().size());
  state.counters["MiB kept"] = static_cast<double>(journal.retainedBytes()) / (1 << 20);
}

void BM_UndoRedo(benchmark::State& state) {
  Document document = buildDrawing();
  RevisionJournal journal;
  journal.start(document, "Session baseline");
  addEditLine(document, 1);
  journal.recordCheckpoint(document, "LINE");
  // One edit gives one step back and one forward, so the calls must alternate, undo first. Ten
  // iterations make five of each, and the reported time is the mean of both.
  bool undoNext = true;
  for (auto _ : state) {
    const bool ok = undoNext ? journal.undo(document) : journal.redo(document);
    if (!ok) state.SkipWithError("step failed");
    undoNext = !undoNext;
  }
}

void BM_AutosaveDirtyTab(benchmark::State& state) {
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/kalvenor-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return state.SkipWithError("no temporary folder");
  const std::filesystem::path root = pattern;
  Document live;
  DocumentSessionManager manager(live);
  manager.openTab(buildDrawing(), "plan.dwg", "", TabView{}, TabView{}, "New drawing");
  std::uint64_t wall = 17'000'000'000'000'000ull;
  AutosaveTimer timer(root / "kalvenor" / "AutoBackup");
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    addEditLine(live, ++step);
    manager.recordCheckpoint("LINE");
    wall += 600'000'000ull;  // one minute on, so every run gets a new name
    state.ResumeTiming();
    if (timer.autosaveDirtyTabs(manager, live, wall) != 1) state.SkipWithError("not written");
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

BENCHMARK(BM_RecordUnchanged)->Unit(benchmark::kMillisecond);
// The fixed count makes the kept entries and MiB follow from the same 40 edits on each run,
// instead of a count the library picks by speed.
BENCHMARK(BM_RecordAfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AutosaveDirtyTab)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
