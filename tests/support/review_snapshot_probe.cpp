// Opens a drawing as the program opens it (a ".dwg" name, in any case, through the DWG import,
// every other one as DXF) and writes the review snapshot of its whole drawing, for the fidelity
// check that compares it with a reference drawing of the same file. Given a box (in the drawing's
// millimetres), the snapshot covers it too: the check draws both pictures over everything either
// of them shows. Prints one line "box MINX MINY MAXX MAXY WIDTH HEIGHT": the drawing area the
// image covers edge to edge and its size in pixels. Exits 1 when the import or the snapshot fails
// (the reason on standard error), 2 on bad arguments.
//
// Usage: review_snapshot_probe <drawing.dxf|drawing.dwg> <snapshot.png>
//        [width height [minx miny maxx maxy]]
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/cli_dxf_import.h"
#include "core/geometry/aabb2.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "render/view/review_snapshot.h"
#include "render/view/ui_renderer.h"
#include "render/view/visible_bounds.h"
#include "tests/support/snapshot_region.h"

namespace {

// The window's capture size.
constexpr std::uint32_t kDefaultWidth = 1280;
constexpr std::uint32_t kDefaultHeight = 800;

template <typename Number>
std::optional<Number> parseNumber(const char* text) {
  Number value{};
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5 && argc != 9) {
    std::fprintf(stderr,
                 "usage: review_snapshot_probe <drawing.dxf|.dwg> <snapshot.png> "
                 "[w h [minx miny maxx maxy]]\n");
    return 2;
  }
  std::uint32_t width = kDefaultWidth;
  std::uint32_t height = kDefaultHeight;
  if (argc >= 5) {
    const auto w = parseNumber<std::uint32_t>(argv[3]);
    const auto h = parseNumber<std::uint32_t>(argv[4]);
    if (!w || !h) {
      std::fprintf(stderr, "width and height must be whole numbers\n");
      return 2;
    }
    width = *w;
    height = *h;
  }
  kv::Aabb2 covered;
  if (argc == 9) {
    double corners[4] = {};
    for (int index = 0; index < 4; ++index) {
      const auto value = parseNumber<double>(argv[5 + index]);
      if (!value || !std::isfinite(*value)) {
        std::fprintf(stderr, "the box must be four finite numbers\n");
        return 2;
      }
      corners[index] = *value;
    }
    covered = {corners[0], corners[1], corners[2], corners[3]};
    if (!covered.isValid()) {
      std::fprintf(stderr, "the box's minimum must not exceed its maximum\n");
      return 2;
    }
  }

  kv::Document document;
  kv::DwgValidationReport report;
  std::string error;
  const std::filesystem::path drawing = argv[1];
  const bool dwg = kv::asciiUpperCopy(drawing.extension().string()) == ".DWG";
  const bool imported =
      dwg ? kv::DwgImport::importFile(document, drawing, kv::DwgImportOptions{}, &report, &error)
          : kv::importDxfIntoDocument(document, drawing, report, &error);
  if (!imported) {
    std::fprintf(stderr, "import failed: %s\n", error.c_str());
    return 1;
  }
  std::optional<kv::Aabb2> bounds = kv::visibleBoundsWithXrefsDefault(document);
  if (!bounds) {
    std::fprintf(stderr, "nothing visible\n");
    return 1;
  }
  bounds->include(covered);
  *bounds = kv::test::snapshotRegionOf(*bounds);
  const auto view = kv::ui::reviewSnapshotView(*bounds, width, height);
  if (!view) {
    std::fprintf(stderr, "review region has zero size\n");
    return 1;
  }

  kv::ui::UiRenderer renderer;
  const std::filesystem::path self = std::filesystem::absolute(argv[0]);
  renderer.initialize(nullptr, self.parent_path());
  if (!renderer.saveReviewSnapshot(argv[2], document, *bounds, width, height, &error)) {
    std::fprintf(stderr, "snapshot failed: %s\n", error.c_str());
    return 1;
  }
  const double halfWidth = view->width / (2.0 * view->scale);
  const double halfHeight = view->height / (2.0 * view->scale);
  std::printf("box %.17g %.17g %.17g %.17g %u %u\n", view->centre.x - halfWidth,
              view->centre.y - halfHeight, view->centre.x + halfWidth, view->centre.y + halfHeight,
              view->width, view->height);
  return 0;
}
