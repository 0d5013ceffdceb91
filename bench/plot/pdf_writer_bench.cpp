// PDF writer throughput over generated content spools: one page of 1,000,000 line segments,
// a 1,024-page file, and the size of a text page with both fonts embedded. Reports spool bytes
// per second and the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/peak_memory.h"
#include "plot/pdf/pdf_embedded_font.h"
#include "plot/pdf/pdf_file_writer.h"
#include "plot/pdf/pdf_font_loading.h"
#include "plot/pdf/pdf_glyph_registry.h"
#include "plot/pdf/pdf_page.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Writes `segments` stroked line segments with seeded coordinates on an A1 sheet; returns the
// spool size. Streams to the file so that generation adds no memory of its own.
std::uint64_t writeSegmentSpool(const fs::path& path, std::size_t segments, unsigned seed) {
  // The seed is an argument, so one seed gives the same spool on each run with the same standard
  // library.
  std::mt19937 random(seed);
  // The upper bound is 2384.00 pt, the page width set in BM_PageOfMillionSegments. Whole
  // hundredths let each number be written with integer steps alone.
  std::uniform_int_distribution<int> coordinate(0, 238400);  // hundredths of a point
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "0.25 w 0 0 0 RG\n";
  std::string line;
  // Always writes two decimals: 16809 becomes 168.09 and 5 becomes 0.05. The value must not be
  // negative, because the last two digits are made by adding a remainder to '0'.
  const auto appendHundredths = [&line](int value) {
    char digits[16];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, value / 100).ptr);
    line += '.';
    line += static_cast<char>('0' + value % 100 / 10);
    line += static_cast<char>('0' + value % 10);
  };
  for (std::size_t i = 0; i < segments; ++i) {
    line.clear();
    // The remainder folds vertical values into 0 to 168399, just under the sheet height of 1684
    // pt. Values up to 70000 can come from two draws, so the lower part of the sheet is denser.
    const int a = coordinate(random), b = coordinate(random) % 168400;
    const int c = coordinate(random), d = coordinate(random) % 168400;
    appendHundredths(a);
    line += ' ';
    appendHundredths(b);
    line += " m ";
    appendHundredths(c);
    line += ' ';
    appendHundredths(d);
    line += " l S\n";
    out << line;
  }
  // Closing flushes what the stream still buffers. Without it file_size could count fewer bytes
  // than were written.
  out.close();
  return fs::file_size(path);
}

// Index 3 gives p3.spool. BM_File1024Pages calls this both to write a spool and to point pages at
// it, so the two uses agree on the name.
fs::path spoolName(const fs::path& folder, int index) {
  std::string name = "p";
  name += std::to_string(index);
  name += ".spool";
  return folder / name;
}

void writeOrFail(benchmark::State& state, const std::vector<kv::PdfPage>& pages,
                 const fs::path& target) {
  std::string error;
  // SkipWithError marks the benchmark as failed with the writer's message, but it does not leave
  // the caller's loop body by itself.
  if (!kv::writePdfFile(pages.data(), pages.size(), target, &error, {}))
    state.SkipWithError(error.c_str());
}

void BM_PageOfMillionSegments(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  kv::test::TempDir dir;
  const std::uint64_t spoolBytes = writeSegmentSpool(dir / "page.spool", 1'000'000, 1);
  kv::PdfPage page;
  page.width = 2384;  // A1 landscape
  page.height = 1684;
  page.contentSpool = dir / "page.spool";
  const std::vector<kv::PdfPage> pages{page};
  // Each iteration replaces the same out.pdf, so the size read after the loop is that of the last
  // one. The spool is made before the loop and its cost is not timed.
  for (auto _ : state)
    writeOrFail(state, pages, dir / "out.pdf");
  // The library divides this by the time of all iterations together, hence the multiplication by
  // the iteration count.
  state.SetBytesProcessed(static_cast<std::int64_t>(spoolBytes * state.iterations()));
  state.counters["spool_MiB"] = static_cast<double>(spoolBytes) / (1 << 20);
  state.counters["pdf_MiB"] = static_cast<double>(fs::file_size(dir / "out.pdf")) / (1 << 20);
  state.counters["peak_rss_MiB"] = ownPeak.mib();
}
BENCHMARK(BM_PageOfMillionSegments)->Unit(benchmark::kMillisecond);

void BM_File1024Pages(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  kv::test::TempDir dir;
  // Only 16 spools are generated for the 1,024 pages, so each one is shared by 64 pages.
  constexpr int kDistinctSpools = 16;
  constexpr std::size_t kSegmentsPerPage = 2000;
  std::vector<std::uint64_t> spoolBytes(kDistinctSpools);
  // Seeds run from 7 to 22, which gives each spool its own lines.
  for (int s = 0; s < kDistinctSpools; ++s)
    spoolBytes[s] =
        writeSegmentSpool(spoolName(dir.path(), s), kSegmentsPerPage, static_cast<unsigned>(s + 7));
  std::vector<kv::PdfPage> pages(1024);
  std::uint64_t totalBytes = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i].width = 842;
    pages[i].height = 595;
    pages[i].contentSpool = spoolName(dir.path(), static_cast<int>(i % kDistinctSpools));
    // A spool counts once for each page that names it, so the total is the content of 1,024 pages
    // and not the size of the 16 files on disk. Page 17, for example, adds the bytes of spool 1.
    totalBytes += spoolBytes[i % kDistinctSpools];
  }
  for (auto _ : state)
    writeOrFail(state, pages, dir / "out.pdf");
  state.SetBytesProcessed(static_cast<std::int64_t>(totalBytes * state.iterations()));
  state.counters["spool_MiB"] = static_cast<double>(totalBytes) / (1 << 20);
  state.counters["pdf_MiB"] = static_cast<double>(fs::file_size(dir / "out.pdf")) / (1 << 20);
  state.counters["peak_rss_MiB"] = ownPeak.mib();
}
BENCHMARK(BM_File1024Pages)->Unit(benchmark::kMillisecond);

// One A4 page with a line of Hangul and Latin text and one symbol: the fonts are embedded
// whole, so the file size is dominated by them.
void BM_TextPageWithEmbeddedFonts(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  // The final 1 in the setenv calls replaces a value already in the environment. Both are set
  // before the loop, where the fonts are loaded.
  const std::string folder = KV_BENCH_PDF_FONT_DIR;
  ::setenv("KALVENOR_PDF_FALLBACK_OTF", (folder + "/NanumGothic.ttf").c_str(), 1);
  ::setenv("KALVENOR_PDF_SYMBOL_TTF", (folder + "/osifont-lgpl3fe.ttf").c_str(), 1);
  kv::test::TempDir dir;
  // The space after the last escape also ends it: a hex escape takes in every hex digit that
  // follows, so a letter from A to F placed there would change the byte.
  const std::string text = "\xED\x8F\x89\xEB\xA9\xB4\xEB\x8F\x84 Plan A-101";
  const std::string symbolText = "\xE2\x8C\x80";
  for (auto _ : state) {
    // New font objects in each iteration keep loading, glyph registration and encoding inside the
    // measured time.
    kv::PdfEmbeddedFont unicode, symbol;
    std::string error, textHex, symbolHex;
    // The chain runs left to right and stops at the first failure: both fonts are loaded, then
    // their glyphs registered, then the texts encoded. The message of the failed step is left in
    // error.
    if (!unicode.loadUnicodeFallback(&error) || !kv::loadPdfSymbolFont(symbol, &error) ||
        !kv::registerPdfTextGlyphs(unicode, text, &error) ||
        !kv::registerPdfTextGlyphs(symbol, symbolText, &error) ||
        !unicode.encodeText(text, textHex, &error) ||
        !symbol.encodeText(symbolText, symbolHex, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the writer opens the spool.
    std::ofstream(dir / "page.spool", std::ios::trunc)
        << "BT /F2 24 Tf 72 760 Td <" << textHex << "> Tj ET\nBT /F3 24 Tf 72 700 Td <" << symbolHex
        << "> Tj ET\n";
    // Owns the strings that resource points into. Once resource is filled, the strings must not be
    // changed, moved or copied elsewhere, and the array must live until the PDF is written.
    struct Buffers {
      std::string map, cmap, widths;
      kv::PdfFontResource resource;
    } prepared[2];
    const kv::PdfEmbeddedFont* slots[2] = {&unicode, &symbol};
    for (int k = 0; k < 2; ++k) {
      // Has to be a reference: with a copy, the pointers stored below would refer to strings that
      // die at the end of the pass.
      Buffers& b = prepared[k];
      b.map = slots[k]->cidToGidMap();
      b.cmap = kv::writeToUnicodeCMap(*slots[k]);
      b.widths = slots[k]->widthArray();
      // The values are matched to fields by position, so their order must follow the declaration
      // of PdfFontResource. The font bytes are borrowed from unicode and symbol, which live until
      // the iteration ends.
      b.resource = {slots[k]->bytes.data(),
                    slots[k]->bytes.size(),
                    reinterpret_cast<const std::uint8_t*>(b.map.data()),
                    b.map.size(),
                    b.cmap.data(),
                    b.cmap.size(),
                    b.widths.data(),
                    b.widths.size(),
                    slots[k]->ascent,
                    slots[k]->descent,
                    slots[k]->capHeight,
                    slots[k]->isCff};
    }
    kv::PdfPage page;
    page.width = 595;
    page.height = 842;
    page.contentSpool = dir / "page.spool";
    // Index 0 is the Unicode font and 1 the symbol font, in the order of slots; the spool selects
    // them as F2 and F3.
    page.unicodeFont = &prepared[0].resource;
    page.symbolFont = &prepared[1].resource;
    // The braces build a one-page vector that lives until the call returns. Its copy of the page
    // still points at prepared.
    writeOrFail(state, {page}, dir / "text.pdf");
  }
  // Throughput here counts bytes of the finished PDF, unlike the two benchmarks above, which count
  // spool bytes.
  const auto bytes = fs::file_size(dir / "text.pdf");
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["peak_rss_MiB"] = ownPeak.mib();
}
BENCHMARK(BM_TextPageWithEmbeddedFonts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
