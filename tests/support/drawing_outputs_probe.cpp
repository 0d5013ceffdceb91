// Opens each drawing as the program opens it (a ".dwg" name, in any case, through the DWG import,
// every other one as DXF) and writes what the program makes of it: the SVG export, the PDF
// export and a print of the window's page setup (A3 landscape, fitted, 10 mm margins), the print
// through a CUPS scheduler of the probe's own whose file queue keeps the job as a PDF, and the
// review snapshot, which draws as the window does. For the corpus check of every output of a DWG.
//
// Prints one line per drawing and output: "<drawing> <output> ok <file>" or
// "<drawing> <output> failed <reason>", the outputs being import, svg, pdf, print and snapshot.
// Exits 2 on bad arguments or when the scheduler cannot start, else 0.
//
// Usage: drawing_outputs_probe <out folder> <drawing>...
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/cli_dxf_import.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "exchange/svg/svg_export.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf_export/pdf_export.h"
#include "plot/print/print_job.h"
#include "plot/print/printer_fonts.h"
#include "render/view/ui_renderer.h"
#include "render/view/visible_bounds.h"
#include "tests/plot/print/private_cupsd.h"
#include "tests/support/snapshot_region.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kQueue = "KalvenorPDF";
// The window's capture size.
constexpr std::uint32_t kSnapshotWidth = 1280;
constexpr std::uint32_t kSnapshotHeight = 800;

void say(const fs::path& drawing, const char* output, bool ok, const std::string& text) {
  std::printf("%s %s %s %s\n", drawing.filename().c_str(), output, ok ? "ok" : "failed",
              text.c_str());
  std::fflush(stdout);
}

bool open(kv::Document& document, const fs::path& drawing, std::string* error) {
  kv::DwgValidationReport report;
  if (kv::asciiUpperCopy(drawing.extension().string()) == ".DWG")
    return kv::DwgImport::importFile(document, drawing, kv::DwgImportOptions{}, &report, error);
  return kv::importDxfIntoDocument(document, drawing, report, error);
}

void writeOutputs(const fs::path& drawing, const fs::path& out, kv::ui::UiRenderer& renderer,
                  kv::test::PrivateCupsd& cupsd) {
  kv::Document document;
  std::string error;
  if (!open(document, drawing, &error)) return say(drawing, "import", false, error);
  say(drawing, "import", true, drawing.string());
  const fs::path base = out / drawing.filename();
  const kv::PlotPageSetup setup = kv::ui::makePlotPageSetup(kv::ui::PlotSetup{}, true);

  fs::path file = base;
  file += ".svg";
  error.clear();
  const bool svg = kv::exportSvgFile(
      document, file, kv::kSvgExportVisibleOnly | kv::kSvgExportPlottableOnly, &error);
  say(drawing, "svg", svg, svg ? file.string() : error);

  file = base;
  file += ".pdf";
  error.clear();
  const bool pdf = kv::exportDocumentPdf(document, setup, file, &error);
  say(drawing, "pdf", pdf, pdf ? file.string() : error);

  error.clear();
  fs::remove(cupsd.outputOf(kQueue));
  const kv::PrinterJobResult printed =
      kv::printToWindowsPrinter(nullptr, document, setup, kQueue, &error);
  file = base;
  file += ".print.pdf";
  // The file queue writes the job once the scheduler has run its filters.
  bool written = false;
  for (int i = 0; i < 600 && printed.status == 0 && !written; ++i) {
    std::error_code ignored;
    written = fs::file_size(cupsd.outputOf(kQueue), ignored) > 0;
    if (!written) ::usleep(100000);
  }
  if (written) fs::copy_file(cupsd.outputOf(kQueue), file, fs::copy_options::overwrite_existing);
  say(drawing, "print", printed.status == 0 && written,
      printed.status != 0 ? error
      : written           ? file.string()
                          : "the queue wrote no page");

  file = base;
  file += ".snapshot.png";
  error.clear();
  const std::optional<kv::Aabb2> bounds = kv::visibleBoundsWithXrefsDefault(document);
  const bool snapshot =
      bounds && renderer.saveReviewSnapshot(file, document, kv::test::snapshotRegionOf(*bounds),
                                            kSnapshotWidth, kSnapshotHeight, &error);
  say(drawing, "snapshot", snapshot,
      snapshot ? file.string()
      : bounds ? error
               : std::string("nothing visible"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: drawing_outputs_probe <out folder> <drawing>...\n");
    return 2;
  }
  const fs::path self = fs::absolute(argv[0]).parent_path();
  const fs::path out = argv[1];
  kv::test::PrivateCupsd cupsd;
  std::string reason;
  if (const std::string why = cupsd.whyFiltersCannotRun(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  if (!kv::loadPrinterFonts(self) || !cupsd.start(&reason) ||
      !cupsd.addQueue(kQueue, KV_TEST_PRINT_FIXTURES "/KalvenorPDF.ppd", &reason)) {
    std::fprintf(stderr, "the scheduler did not start: %s\n%s\n", reason.c_str(),
                 cupsd.errorLog().c_str());
    return 2;
  }
  kv::ui::UiRenderer renderer;
  renderer.initialize(nullptr, self);
  for (int i = 2; i < argc; ++i) {
    try {
      writeOutputs(argv[i], out, renderer, cupsd);
    } catch (const std::exception& error) {
      // What an output throws ends that drawing's outputs, as the window reports it.
      say(argv[i], "outputs", false, std::string("threw: ") + error.what());
    }
  }
  return 0;
}
