// A drawing to export, the shipped PDF fonts, and readers of the finished file through qpdf and
// poppler's tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf_export/pdf_export.h"
#include "tests/plot/pdf_test_files.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

// Builds small drawings in memory, exports them to one target path in a temporary folder and reads
// the finished file back through command-line tools. The static builders fill a Document;
// exportOrFail and exportFails run the same export and check opposite outcomes. pageContent
// searches the copy that qdf writes beside the target, so both need an export first and leave a
// second file in the folder.
class PdfExportTest : public ::testing::Test {
 protected:
  PdfExportTest()
      : unicodeFont_("KALVENOR_PDF_FALLBACK_OTF",
                     (std::string(KV_TEST_PDF_FONT_DIR) + "/NanumGothic.ttf").c_str()),
        symbolFont_("KALVENOR_PDF_SYMBOL_TTF",
                    (std::string(KV_TEST_PDF_FONT_DIR) + "/osifont-lgpl3fe.ttf").c_str()) {}

  static EntityStyle style(std::uint32_t color = 0xFFFFFF, std::uint16_t flags = 0x3) {
    EntityStyle s;
    s.color = color;
    s.flags = flags;
    return s;
  }

  static void addLine(Document& document, Vec2 a, Vec2 b, const EntityStyle& s = style()) {
    document.store.addLine(a, b, s);
  }

  static void addBox(Document& document, double width, double height) {
    document.store.addPath(std::vector<Vec2>{{0, 0}, {width, 0}, {width, height}, {0, height}},
                           true, EntityKind::kPolyline, style());
  }

  static void addText(Document& document, std::string text, std::uint8_t isMText = 0) {
    Vec2 at{0, 0};
    document.store.addText(at, std::move(text), 10.0, 0.0, style(), "", isMText, 0.0, 1.0);
  }

  // The rectangle is always (0,0)-(100,50), so several surfaces in one drawing lie on top of each
  // other and differ only in colour and opacity.
  static void addSurface(Document& document, double opacity, std::uint32_t color = 0xFF0000) {
    SurfaceMaterial material;
    material.kind = kMaterialSolidFill;
    material.color = color;
    material.opacity = opacity;
    document.store.addSurface({{{0, 0}, {100, 0}, {100, 50}, {0, 50}}}, style(), material);
  }

  // The export of the document to the target; on failure the reason.
  std::string exportFails(Document& document, const PlotPageSetup& setup) {
    std::string error;
    EXPECT_FALSE(exportDocumentPdf(document, setup, target_, &error));
    return error;
  }

  // The assertion ends only this helper: after a failed export the test body goes on, with
  // whatever the target held before.
  void exportOrFail(Document& document, const PlotPageSetup& setup = {}) {
    std::string error;
    ASSERT_TRUE(exportDocumentPdf(document, setup, target_, &error)) << error;
  }

  // The file rewritten by qpdf with uncompressed streams, as text.
  std::string qdf(const std::filesystem::path& file) const {
    const std::filesystem::path out = dir_ / ("qdf-" + file.filename().string());
    const ToolResult result =
        runTool({"qpdf", "--qdf", "--object-streams=disable", file.string(), out.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return readBytes(out);
  }

  // The page content stream of a one-page file (the stream that starts with the cap style).
  std::string pageContent(const std::filesystem::path& file) const {
    const std::string text = qdf(file);
    const std::size_t start = text.find("stream\n1 J 1 j\n");
    // No match gives an empty string, so a test that compares two contents must also check that
    // one of them is not empty.
    if (start == std::string::npos) return {};
    // Seven characters are "stream" and its newline; the content then begins at "1 J 1 j".
    const std::size_t body = start + 7;
    return text.substr(body, text.find("endstream", body) - body);
  }

  std::string tool(const std::vector<std::string>& argv) const {
    const ToolResult result = runTool(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }

  TempDir dir_;
  // Initialised from dir_, which therefore has to be declared before it.
  std::filesystem::path target_ = dir_ / "drawing.pdf";

 private:
  ScopedVariable unicodeFont_;
  ScopedVariable symbolFont_;
};

}  // namespace kv::test
