// visibleBoundsWithXrefs over a million lines and 10,000 inserts of a nested block, with both
// flags off (zoom extents) and both on (full extents for plotting), against ezdxf.bbox.extents
// on the same content written as a minimal DXF (bench/render/ezdxf_bounds_peer.py under
// /usr/bin/python3 with python3-ezdxf). The drawing's first measuring fills the store's bounds
// cache; later ones read it, as repeated zoom extents do.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "core/blocks/block_tree.h"
#include "document/document.h"
#include "render/view/visible_bounds.h"

namespace {

// Measures one generated drawing in two forms, as a document in memory and as DXF text, both built
// from the same line generator, block segments and insert positions. Our benchmark runs first and
// leaves its box in measuredBox; the peer benchmark passes that box's corners to the Python script
// and checks the item count it returns. The order of registration therefore matters. At the end
// main looks up the recorded times by name and prints the ratios.
constexpr int kLines = 1000000;
constexpr int kInserts = 10000;
constexpr int kInsertColumns = 100;
constexpr double kInsertPitch = 50.0;
// The loose lines end at x = 100098 at most, so the inserts lie clear of them and alone set the
// right edge of the box: the last column starts at 204950 and its 20-unit line ends at 204970.
constexpr double kInsertOriginX = 200000.0;

struct Segment {
  double x0, y0, x1, y1;
};

// Lines with integer ends from a fixed 64-bit LCG, so the DXF text holds them exactly.
std::vector<Segment> randomLines() {
  // The start value is fixed because benchDocument and benchDxf each call this function and must
  // get identical lines.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  const auto next = [&x](std::uint64_t range) {
    // The unsigned product wraps at 64 bits, which serves as the generator's modulus. The result
    // comes from the upper 31 bits, since the low bits of such a generator repeat after short
    // periods.
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>((x >> 33) % range);
  };
  std::vector<Segment> lines(kLines);
  for (Segment& s : lines) {
    s.x0 = next(100000);
    s.y0 = next(100000);
    s.x1 = s.x0 + next(100);
    s.y1 = s.y0 + next(100);
  }
  return lines;
}

// The inner block is a 10-unit square; the outer one places it at (5, 5) beside a line.
const Segment kInnerSquare[] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
const Segment kOuterLine{0, 0, 20, 0};
constexpr double kInnerAt = 5.0;

kv::Vec2 insertPosition(int i) {
  // Insert 250 is in column 50, row 2, at (202500, 100). The integer division must come before the
  // multiplication by the pitch.
  return {kInsertOriginX + (i % kInsertColumns) * kInsertPitch,
          (i / kInsertColumns) * kInsertPitch};
}

const kv::Document& benchDocument() {
  // Built once, on the first call, and shared by both flag settings, so the second setting
  // measures a document that the first has already read.
  static const kv::Document document = [] {
    kv::Document doc;
    const kv::EntityStyle style = doc.defaultEntityStyle();
    kv::EntityStyle component = style;
    // Block members go into the same store as the loose lines; this flag sets them apart.
    component.flags |= kv::kStyleNotShownAlone;
    const auto add = [&doc](const Segment& s, const kv::EntityStyle& with) {
      kv::Vec2 a{s.x0, s.y0};
      kv::Vec2 b{s.x1, s.y1};
      return doc.store.addLine(a, b, with);
    };
    for (const Segment& s : randomLines())
      add(s, style);
    std::vector<std::uint64_t> square;
    for (const Segment& s : kInnerSquare)
      square.push_back(add(s, component));
    const std::uint32_t inner = doc.blocks.createDefinitionWithMembers("INNER", square);
    const std::uint32_t outer =
        doc.blocks.createDefinitionWithMembers("OUTER", {add(kOuterLine, component)});
    // In the first insert the square thus spans (200005, 5) to (200015, 15).
    doc.blocks.addNestedInsert(outer, inner,
                               kv::AffineFunction2D::translation({kInnerAt, kInnerAt}), "");
    for (int i = 0; i < kInserts; ++i) {
      doc.blocks.addInstance(outer, kv::AffineFunction2D::translation(insertPosition(i)), 0, 0, {});
    }
    return doc;
  }();
  return document;
}

void appendNumber(std::string& out, double value) {
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, in
  // fixed or exponent form: 200000 becomes 2e+05. It adds no terminating zero, hence the append up
  // to written.ptr.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

void appendTag(std::string& out, int code, const std::string& value) {
  out += std::to_string(code);
  out += '\n';
  out += value;
  out += '\n';
}

void appendLine(std::string& out, const Segment& s) {
  appendTag(out, 0, "LINE");
  appendTag(out, 8, "0");
  const std::pair<int, double> ends[] = {{10, s.x0}, {20, s.y0}, {11, s.x1}, {21, s.y1}};
  for (const auto& [code, value] : ends) {
    out += std::to_string(code);
    out += '\n';
    appendNumber(out, value);
    out += '\n';
  }
}

void appendInsert(std::string& out, const std::string& name, kv::Vec2 at) {
  appendTag(out, 0, "INSERT");
  appendTag(out, 8, "0");
  appendTag(out, 2, name);
  out += "10\n";
  appendNumber(out, at.x);
  out += "\n20\n";
  appendNumber(out, at.y);
  out += '\n';
}

// Leaves the block open: the caller appends its contents and then the ENDBLK tags.
void appendBlockHeader(std::string& out, const std::string& name) {
  appendTag(out, 0, "BLOCK");
  appendTag(out, 8, "0");
  appendTag(out, 2, name);
  appendTag(out, 70, "0");
  for (const int code : {10, 20, 30})
    appendTag(out, code, "0");
  appendTag(out, 3, name);
}

// The same content as benchDocument, as an R12 DXF of only the BLOCKS and ENTITIES sections.
std::string benchDxf() {
  std::string out;
  // A LINE takes at most 49 bytes here, so this also covers the blocks and inserts and the string
  // never has to grow.
  out.reserve(80u * kLines);
  appendTag(out, 0, "SECTION");
  appendTag(out, 2, "BLOCKS");
  appendBlockHeader(out, "INNER");
  for (const Segment& s : kInnerSquare)
    appendLine(out, s);
  appendTag(out, 0, "ENDBLK");
  appendTag(out, 8, "0");
  appendBlockHeader(out, "OUTER");
  appendInsert(out, "INNER", {kInnerAt, kInnerAt});
  appendLine(out, kOuterLine);
  appendTag(out, 0, "ENDBLK");
  appendTag(out, 8, "0");
  appendTag(out, 0, "ENDSEC");
  appendTag(out, 0, "SECTION");
  appendTag(out, 2, "ENTITIES");
  for (const Segment& s : randomLines())
    appendLine(out, s);
  for (int i = 0; i < kInserts; ++i)
    appendInsert(out, "OUTER", insertPosition(i));
  appendTag(out, 0, "ENDSEC");
  appendTag(out, 0, "EOF");
  return out;
}

// Empty until our benchmark has finished a run.
std::optional<kv::Aabb2> measuredBox;

void BM_VisibleBoundsWithXrefs(benchmark::State& state) {
  const kv::Document& document = benchDocument();
  const bool bothFlags = state.range(0) != 0;
  std::optional<kv::Aabb2> box;
  for (auto _ : state) {
    box = kv::visibleBoundsWithXrefs(document, bothFlags, bothFlags);
    benchmark::DoNotOptimize(box);
  }
  if (!box) {
    state.SkipWithError("nothing measured");
    return;
  }
  // The library may call this function several times while it settles the iteration count, so
  // repeated runs of one setting are compared as well as the two settings.
  if (measuredBox && !(*measuredBox == *box)) state.SkipWithError("flag settings disagree");
  measuredBox = box;
  state.SetItemsProcessed(state.iterations() * (kLines + kInserts));
}
BENCHMARK(BM_VisibleBoundsWithXrefs)
    ->ArgName("bothFlags")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

std::string numberText(double value) {
  std::string out;
  appendNumber(out, value);
  return out;
}

void BM_EzdxfBboxExtents(benchmark::State& state) {
  // Happens, for example, when a filter selects this benchmark alone.
  if (!measuredBox) {
    state.SkipWithError("our measuring did not run first");
    return;
  }
  const std::string dxf = benchDxf();
  for (auto _ : state) {
    const std::optional<kv::bench::PeerMeasurement> measured = kv::bench::runPythonPeer(
        KV_BENCH_RENDER_SOURCES "/ezdxf_bounds_peer.py",
        {"content.dxf", numberText(measuredBox->minX), numberText(measuredBox->minY),
         numberText(measuredBox->maxX), numberText(measuredBox->maxY)},
        {{"content.dxf", dxf}});
    if (!measured || measured->items != kLines + kInserts) {
      state.SkipWithError("ezdxf peer did not run or disagrees (is python3-ezdxf installed?)");
      return;
    }
    // Counts the seconds the peer reports, not the time the whole call took.
    state.SetIterationTime(measured->seconds);
  }
  state.SetItemsProcessed(state.iterations() * (kLines + kInserts));
}
BENCHMARK(BM_EzdxfBboxExtents)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  // The name must match the registration, suffixes included: changing Iterations or UseManualTime
  // there changes the text needed here.
  const double ezdxf = reporter.secondsOf("BM_EzdxfBboxExtents/iterations:1/manual_time");
  for (const char* run :
       {"BM_VisibleBoundsWithXrefs/bothFlags:0", "BM_VisibleBoundsWithXrefs/bothFlags:1"}) {
    const double ours = reporter.secondsOf(run);
    // Also keeps the ratio from dividing by zero. With 0.002 s against 4 s the line would read
    // 2.00 ms, 4000 ms and 2000x.
    if (ours > 0.0 && ezdxf > 0.0) {
      std::printf("%s: %.2f ms; ezdxf.bbox.extents %.0f ms: %.0fx faster\n", run, ours * 1e3,
                  ezdxf * 1e3, ezdxf / ours);
    }
  }
  return 0;
}
