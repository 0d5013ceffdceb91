// A DWG through the outputs the program makes of a drawing: the SVG export (drawn by librsvg),
// the PDF export (drawn by poppler) and the review snapshot, which draws as the window does. A
// small drawing converted to DWG by the program's own writer shows on each as its DXF twin does,
// and a DWG holding a ray exports whole, the ray reaching the edge of what is drawn. Printing
// through the scheduler is checked with the print jobs (tests/plot/print).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/writer/dxf_to_dwg.h"
#include "exchange/svg/svg_export.h"
#include "platform/image/image_file.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf_export/pdf_export.h"
#include "render/view/review_snapshot.h"
#include "render/view/ui_renderer.h"
#include "render/view/visible_bounds.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/dxf_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/missing_peer.h"
#include "tests/support/output_twin_dxf.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/text/fonts/program_fonts_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A channel this far from the background is ink: anti-aliased fringes of a hairline count.
constexpr int kInkThreshold = 24;
// Ink of one picture counts as matched within this many pixels of the other's.
constexpr int kTolerancePixels = 1;

// Where a picture has ink: one flag a pixel, rows top-down.
struct Ink {
  int width = 0;
  int height = 0;
  std::vector<bool> at;
  std::size_t count() const {
    return static_cast<std::size_t>(std::count(at.begin(), at.end(), true));
  }
  bool near(int x, int y) const {
    for (int dy = -kTolerancePixels; dy <= kTolerancePixels; ++dy)
      for (int dx = -kTolerancePixels; dx <= kTolerancePixels; ++dx) {
        const int nx = x + dx;
        const int ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && at[ny * width + nx]) return true;
      }
    return false;
  }
};

std::optional<Ink> inkOf(const fs::path& png, std::uint32_t background) {
  const std::optional<platform::DecodedImage> image = platform::decodeImageFile(png);
  if (!image) return std::nullopt;
  Ink ink;
  ink.width = static_cast<int>(image->width);
  ink.height = static_cast<int>(image->height);
  ink.at.resize(static_cast<std::size_t>(ink.width) * ink.height);
  for (std::size_t i = 0; i < ink.at.size(); ++i) {
    const std::byte* p = image->bgraPremultiplied.data() + i * 4;
    const int channels[3] = {std::to_integer<int>(p[2]), std::to_integer<int>(p[1]),
                             std::to_integer<int>(p[0])};
    const int paper[3] = {static_cast<int>(background >> 16 & 0xFF),
                          static_cast<int>(background >> 8 & 0xFF),
                          static_cast<int>(background & 0xFF)};
    for (int c = 0; c < 3; ++c)
      if (std::abs(channels[c] - paper[c]) > kInkThreshold) ink.at[i] = true;
  }
  return ink;
}

// The share of a's ink that lies near b's ink.
double shareNear(const Ink& a, const Ink& b) {
  std::size_t ink = 0;
  std::size_t matched = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!a.at[y * a.width + x]) continue;
      ++ink;
      if (b.near(x, y)) ++matched;
    }
  return ink == 0 ? 0.0 : static_cast<double>(matched) / static_cast<double>(ink);
}

class DwgOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
      KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
    ASSERT_TRUE(renderer_.initialize(nullptr, fonts_.programFolder()));
  }

  // The DXF lines as a DXF file and as the DWG the program's writer makes of it, both imported.
  void importTwins(const std::vector<std::string>& lines) {
    test::writeFileBytes(dir_ / "twin.dxf", test::dxfFromLines(lines));
    std::string error;
    ASSERT_TRUE(importDxfFile(dxf_, dir_ / "twin.dxf", DwgImportOptions{}, nullptr, &error))
        << error;
    ASSERT_TRUE(dwg::convertDxfToDwg(dir_ / "twin.dxf", dir_ / "twin.dwg", &error)) << error;
    DwgValidationReport report;
    ASSERT_TRUE(DwgImport::importFile(dwg_, dir_ / "twin.dwg", DwgImportOptions{}, &report, &error))
        << error;
    // The DWG is held as it was staged, as the window first shows it.
    ASSERT_TRUE(dwg_.semanticStore);
  }

  std::optional<Ink> svgInk(const Document& document, const std::string& name) {
    std::string error;
    const fs::path svg = dir_ / (name + ".svg");
    if (!exportSvgFile(document, svg, kSvgExportVisibleOnly | kSvgExportPlottableOnly, &error)) {
      ADD_FAILURE() << name << ": " << error;
      return std::nullopt;
    }
    const fs::path png = dir_ / (name + ".svg.png");
    const test::ToolResult drawn = test::runTool(
        {"rsvg-convert", "--width=600", "-b", "white", "-o", png.string(), svg.string()}, 30);
    if (drawn.exitCode != 0) ADD_FAILURE() << drawn.output;
    return inkOf(png, 0xFFFFFF);
  }

  std::optional<Ink> pdfInk(Document& document, const std::string& name) {
    std::string error;
    const fs::path pdf = dir_ / (name + ".pdf");
    PlotPageSetup setup;
    if (!exportDocumentPdf(document, setup, pdf, &error)) {
      ADD_FAILURE() << name << ": " << error;
      return std::nullopt;
    }
    const test::ToolResult drawn = test::runTool(
        {"pdftoppm", "-png", "-r", "72", "-singlefile", pdf.string(), (dir_ / name).string()}, 30);
    if (drawn.exitCode != 0) ADD_FAILURE() << drawn.output;
    return inkOf(dir_ / (name + ".png"), 0xFFFFFF);
  }

  std::optional<Ink> snapshotInk(const Document& document, const std::string& name) {
    const std::optional<Aabb2> bounds = visibleBoundsWithXrefsDefault(document);
    if (!bounds) {
      ADD_FAILURE() << name << ": nothing visible";
      return std::nullopt;
    }
    std::string error;
    const fs::path png = dir_ / (name + ".snapshot.png");
    if (!renderer_.saveReviewSnapshot(png, document, *bounds, 640, 400, &error)) {
      ADD_FAILURE() << name << ": " << error;
      return std::nullopt;
    }
    return inkOf(png, ui::kReviewSnapshotBackground);
  }

  test::TempDir dir_;
  test::ProgramFonts fonts_ = test::shippedFonts();
  ui::UiRenderer renderer_;
  Document dxf_;
  Document dwg_;
  const test::ScopedVariable bridge_{"KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM};
  const test::ScopedVariable noDwgread_{"KALVENOR_DWGREAD", ""};
  const test::ScopedVariable unicodeFont_{"KALVENOR_PDF_FALLBACK_OTF",
                                          KV_TEST_FONT_DIR "/NanumGothic.ttf"};
  const test::ScopedVariable symbolFont_{"KALVENOR_PDF_SYMBOL_TTF",
                                         KV_TEST_FONT_DIR "/osifont-lgpl3fe.ttf"};
};

TEST_F(DwgOutputs, EachOutputOfADwgDrawsWhatItsDxfTwinDraws) {
  importTwins(test::outputTwinDxf());
  struct Output {
    const char* name;
    std::function<std::optional<Ink>(Document&, const std::string&)> draw;
  };
  const Output outputs[] = {
      {"svg", [this](Document& d, const std::string& n) { return svgInk(d, n); }},
      {"pdf", [this](Document& d, const std::string& n) { return pdfInk(d, n); }},
      {"snapshot", [this](Document& d, const std::string& n) { return snapshotInk(d, n); }},
  };
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.name);
    const std::optional<Ink> twin = output.draw(dxf_, std::string(output.name) + "-dxf");
    const std::optional<Ink> drawn = output.draw(dwg_, std::string(output.name) + "-dwg");
    ASSERT_TRUE(twin && drawn);
    ASSERT_EQ(drawn->width, twin->width);
    ASSERT_EQ(drawn->height, twin->height);
    // Not a blank page: the frame alone is a thousand pixels on each.
    EXPECT_GT(twin->count(), 1000u);
    EXPECT_GE(shareNear(*drawn, *twin), 0.99);
    EXPECT_GE(shareNear(*twin, *drawn), 0.99);
  }
}

// A ray adds only its base point to the extents and is drawn to the edge of what is drawn: the
// SVG page, the PDF's plotted area, the snapshot.
TEST_F(DwgOutputs, ADwgHoldingARayExportsWholeWithTheRayToTheEdge) {
  // clang-format off
  importTwins({"0 SECTION", "2 ENTITIES",
               "0 LWPOLYLINE", "8 0", "90 4", "70 1", "10 0", "20 0", "10 200", "20 0", "10 200",
               "20 100", "10 0", "20 100",
               "0 RAY", "8 0", "10 100", "20 50", "30 0", "11 1", "21 0", "31 0",
               "0 ENDSEC"});
  // clang-format on
  struct Output {
    const char* name;
    std::function<std::optional<Ink>(Document&, const std::string&)> draw;
  };
  const Output outputs[] = {
      {"svg", [this](Document& d, const std::string& n) { return svgInk(d, n); }},
      {"pdf", [this](Document& d, const std::string& n) { return pdfInk(d, n); }},
      {"snapshot", [this](Document& d, const std::string& n) { return snapshotInk(d, n); }},
  };
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.name);
    const std::optional<Ink> drawn = output.draw(dwg_, std::string(output.name) + "-ray");
    ASSERT_TRUE(drawn);
    // The ink's box is the frame and the ray beyond it; the ray runs along the frame's middle
    // row from its centre to the box's right edge, where the frame alone has no ink.
    int left = drawn->width, right = -1, top = drawn->height, bottom = -1;
    for (int y = 0; y < drawn->height; ++y)
      for (int x = 0; x < drawn->width; ++x) {
        if (!drawn->at[y * drawn->width + x]) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    ASSERT_GE(right, 0);
    const int middle = (top + bottom) / 2;
    int missing = 0;
    for (int x = (left + right) / 2 + 3; x < right - 3; ++x)
      missing += drawn->near(x, middle) ? 0 : 1;
    EXPECT_EQ(missing, 0) << "the ray along row " << middle;
  }
}

}  // namespace
}  // namespace kv
