// Artwork import of a generated 100-page PDF through our converter script (pypdf under Debian's
// Python, then the interchange read), beside poppler's `pdftocairo -svg` converting the same
// file to SVG. Both parse every page's content; pdftocairo also renders it into the SVG.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "exchange/artwork/artwork_import.h"
#include "platform/process/restricted_process.h"
#include "tests/exchange/artwork/pdf_file_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Generates a PDF of simple vector pages, times its import through the converter script, then
// times pdftocairo on the same file. The PDF is written once, on first use and outside the timed
// loops, into a temporary folder that also receives the SVG. The import benchmark stores its last
// time in a global, from which the peer benchmark derives the ratio between the two. The import
// therefore has to run first, as the registration order has it; without it the ratio is left out.
constexpr int kPages = 100;
// Per page: stroked lines in colour, filled rectangles, Bézier curves and Helvetica texts.
constexpr int kLinesPerPage = 400;
constexpr int kRectanglesPerPage = 100;
constexpr int kCurvesPerPage = 50;
constexpr int kTextsPerPage = 20;

std::string number(int value) {
  return std::to_string(value);
}

std::string pageContent(int page) {
  std::string content;
  for (int i = 0; i < kLinesPerPage; ++i) {
    // A grid of 20 columns and 20 rows: i = 25 is column 5 of row 1, so x = 160 and y = 75. The
    // last line ends at (572, 730), inside the 612 by 792 page.
    const int x = 20 + i % 20 * 28;
    const int y = 40 + i / 20 * 35;
    content += (i % 2 ? "0.8 0.1 0.1 RG " : "0.1 0.2 0.9 RG ") + number(x) + " " + number(y) +
               " m " + number(x + 20) + " " + number(y + 25) + " l S\n";
  }
  for (int i = 0; i < kRectanglesPerPage; ++i) {
    // The fill colour set here stays in force to the end of the page, so the texts below are drawn
    // in it too.
    content += "0 0.6 0.3 rg " + number(30 + i % 10 * 55) + " " + number(60 + i / 10 * 70) +
               " 15 10 re f\n";
  }
  for (int i = 0; i < kCurvesPerPage; ++i) {
    const int x = 25 + i % 10 * 55;
    const int y = 50 + i / 10 * 140;
    // Black has to be set again: the last line (i = 399) left the stroke colour red, and the
    // rectangles changed only the fill.
    content += "0 G " + number(x) + " " + number(y) + " m " + number(x + 5) + " " + number(y + 30) +
               " " + number(x + 25) + " " + number(y + 30) + " " + number(x + 30) + " " +
               number(y) + " c S\n";
  }
  for (int i = 0; i < kTextsPerPage; ++i) {
    // The page number in the text makes every page's content differ; the first text reads P1-T1.
    // /F1 has to match the font name in the page's resources.
    content += "BT /F1 8 Tf 1 0 0 1 " + number(40 + i % 4 * 130) + " " + number(720 + i / 4 * 12) +
               " Tm (P" + number(page + 1) + "-T" + number(i + 1) + ") Tj ET\n";
  }
  return content;
}

// Objects: the catalog, the page tree, the font, then a page and its content per page.
std::string hundredPagePdf() {
  std::string kids;
  // References count the objects from 1 in the order of the vector below. After the three fixed
  // ones, page 0 is object 4 with its content in 5, and page 99 is 202 with 203. Another fixed
  // object would shift both formulas.
  for (int page = 0; page < kPages; ++page)
    kids += number(4 + 2 * page) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + number(kPages) + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int page = 0; page < kPages; ++page) {
    // The page goes in before its content, since its /Contents entry points to the object right
    // after it.
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      number(5 + 2 * page) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    objects.push_back(kv::test::pdfStream(pageContent(page)));
  }
  return kv::test::pdfFile(objects);
}

const kv::test::TempDir& folder() {
  static const kv::test::TempDir instance;
  return instance;
}

const fs::path& pdfPath() {
  // Runs once, at the first call, so both benchmarks read the same file.
  static const fs::path path = [] {
    const fs::path file = folder() / "hundred-pages.pdf";
    kv::test::writeFileBytes(file, hundredPagePdf());
    return file;
  }();
  return path;
}

// Seconds of the last successful import; zero until there is one.
double scriptSeconds = 0.0;

void BM_ArtworkScript100PagePdf(benchmark::State& state) {
  const fs::path& pdf = pdfPath();
  kv::ArtworkImportSettings settings;
  settings.script = fs::path(KV_SOURCE_DIR) / "tools" / "pdf_ai_import.py";
  kv::ArtworkImportReport report;
  for (auto _ : state) {
    // A new document and an emptied report for each iteration, so the object count below is that
    // of a single import.
    kv::Document document;
    report = {};
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    if (!kv::importArtworkFile(document, pdf, &report, &error, settings)) {
      state.SkipWithError(error.c_str());
      return;
    }
    // Covers the import call alone, while the benchmark's own time also includes creating and
    // destroying the document.
    scriptSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  rusage children{};
  // Gives the largest resident size of any one child waited for so far, not a sum, in kilobytes on
  // Linux. The figure spans the whole life of the process, so it is read here before the peer's
  // children can enter it.
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(pdf)) / (1 << 20);
  state.counters["objects"] = static_cast<double>(report.objectsImported);
  state.counters["pages_per_s"] = kPages / scriptSeconds;
  state.counters["script_peak_rss_MB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ArtworkScript100PagePdf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PdftocairoSvgPeer(benchmark::State& state) {
  const fs::path& pdf = pdfPath();
  double seconds = 0.0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    kv::platform::RestrictedProcess process;
    // The wait is reached only when the launch succeeded. A failed launch and a non-zero exit code
    // end in the same error.
    if (!kv::platform::launchRestrictedProcess(
            process,
            {"/usr/bin/pdftocairo", "-svg", pdf.string(), (folder() / "pages.svg").string()},
            folder().path()) ||
        process.wait(std::chrono::minutes(10)) != 0) {
      state.SkipWithError("pdftocairo did not run (is poppler-utils installed?)");
      return;
    }
    // Runs from before the launch until the process has ended, so its start-up counts, as the
    // script's does in the import.
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
  }
  state.counters["pages_per_s"] = kPages / seconds;
  // Above 1 means the import was faster: 6 s against 3 s gives 2. Both are times of the last
  // iteration, not averages.
  if (scriptSeconds > 0.0) state.counters["peer_over_ours_time"] = seconds / scriptSeconds;
}
BENCHMARK(BM_PdftocairoSvgPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
