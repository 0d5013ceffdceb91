/*
 * Times one drawing's road from DXF file to finished picture in this program and in LibreCAD, and
 * prints the result as one line. The drawing and its one-entity counterpart are first exported to
 * a temporary folder, so both programs read the same file from disk. Our side reports failure as a
 * negative time and the peer as an empty optional, and a ratio is printed only when all three
 * timings exist. The folder is removed on each return after its creation.
 */
#include "bench/render/file_to_picture.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/render/screen_bench_painter.h"
#include "bench/support/librecad_peer.h"
#include "dwg/dwg_import_options.h"
#include "dxf/import/dxf_import.h"
#include "render/view/view_fit.h"

namespace kv::bench {
namespace {

// Seconds from the DXF file to its picture as a PNG; negative when a step failed.
double ourFileToPicture(const std::filesystem::path& dxf, const std::filesystem::path& png) {
  // The clock starts before the document exists, so setting up the document and the painter counts
  // towards our time.
  const auto start = std::chrono::steady_clock::now();
  Document doc;
  DwgImportOptions options;
  if (!importCanonicalDxf(doc, dxf, options, {}, nullptr, nullptr)) return -1.0;
  const ViewFit fit =
      fitViewToBounds({0, 0, kDrawingSide, kDrawingSide}, kScreenWidth, kScreenHeight, 0.95);
  ScreenBenchPainter painter;
  painter.frame(doc, {fit.centre, fit.scale});
  if (!painter.renderer.target()->writePng(png)) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void compareFileToPicture(std::string_view label, const Document& doc, const Document& single) {
  const std::string name(label);
  if (!libreCadInstalled()) {
    std::printf("%s, file to picture: LibreCAD not installed\n", name.c_str());
    return;
  }
  // The process id in the name keeps runs going on at the same time out of each other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv-file-to-picture-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::string error;
  if (!doc.exportDxf(folder / "drawing.dxf", &error) ||
      !single.exportDxf(folder / "one.dxf", &error)) {
    std::printf("%s: DXF for the peer not written: %s\n", name.c_str(), error.c_str());
    std::filesystem::remove_all(folder);
    return;
  }
  const double ours = ourFileToPicture(folder / "drawing.dxf", folder / "drawing.png");
  const std::optional<double> theirs = libreCadPrintSeconds(folder / "drawing.dxf");
  const std::optional<double> baseline = libreCadPrintSeconds(folder / "one.dxf");
  // A failed run gives -1.0, so this test also keeps the division below away from zero and
  // negative times.
  if (ours > 0.0 && theirs && baseline) {
    // The baseline is printed but not subtracted: 12 s against our 3 s prints 4.0x, whatever the
    // one-entity file took.
    std::printf(
        "%s, file to picture: ours %.2f s (DXF import, first frame, PNG); LibreCAD dxf2pdf %.2f s "
        "(one-entity file %.2f s): %.1fx faster\n",
        name.c_str(), ours, *theirs, *baseline, *theirs / ours);
  } else {
    std::printf("%s, file to picture: not measured (ours %.2f s)\n", name.c_str(), ours);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace kv::bench
