// libFuzzer target for drawing text on a PDF page: the first byte chooses a plain text or an
// MTEXT paragraph, the rest is the text as a drawing file may hold it. The page either takes
// the text, with its content spooled, or refuses it with a reason; it never crashes or writes
// a page it could not encode.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/geometry/point_figure.h"
#include "core/store/geometry_store.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf_export/pdf_book.h"
#include "plot/plot_styles/plot_style_table.h"

namespace {

// The folder the page spools are created in (removed at exit), with the fonts of the build
// selected once, for the fuzzer and the replay alike.
const std::filesystem::path& folder() {
  // Never destroyed, so the exit handler can still read it.
  static const std::filesystem::path* const path = [] {
    const std::string fonts = KV_FUZZ_PDF_FONT_DIR;
    ::setenv("KALVENOR_PDF_FALLBACK_OTF", (fonts + "/NanumGothic.ttf").c_str(), 1);
    ::setenv("KALVENOR_PDF_SYMBOL_TTF", (fonts + "/osifont-lgpl3fe.ttf").c_str(), 1);
    std::string pattern = "/tmp/kv-pdf-text-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  static const kv::PlotStyleEntries entries = [] {
    kv::PlotStyleEntries e;
    kv::resetPlotStyleEntries(e);
    return e;
  }();
  const std::filesystem::path target = folder() / "page.pdf";
  kv::GeometryStore store;
  kv::Vec2 at{0, 0};
  store.addText(at, std::string(reinterpret_cast<const char*>(data + 1), size - 1), 2.5, 0.3,
                kv::EntityStyle{}, "", data[0] & 1, 0.0, 1.2);
  kv::PdfBook book;
  std::string error;
  const bool added = book.addDrawingPage(store, entries.data(), kv::PlotPageSetup{}, target, &error,
                                         1.0, nullptr, kv::PointDisplay{});
  if (added == !error.empty()) std::abort();  // a refusal always says why, success never does
  if (added && !std::filesystem::exists(book.pages.at(0).contentSpool)) std::abort();
  return 0;
}
