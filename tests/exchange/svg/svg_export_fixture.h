// The SVG export tests' drawing and file helpers: a document exported to a temporary file, its
// element lines, and librsvg's picture of it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "core/cad_source/spatial_source.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "exchange/svg/svg_export.h"
#include "tests/exchange/svg/png_pixels.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

namespace fs = std::filesystem;
constexpr std::uint16_t kBoth = kSvgExportVisibleOnly | kSvgExportPlottableOnly;

inline EntityStyle explicitColor(std::uint32_t rgb, std::uint32_t layer = 0) {
  EntityStyle style;
  style.color = rgb;
  style.layerId = static_cast<std::int32_t>(layer);
  style.flags = kStyleLinetypeByLayer;
  return style;
}

// A text's width factor and oblique angle (radians), as a drawing's source keeps them.
inline void setTextFrame(Document& document, std::uint64_t id, double widthFactor, double oblique) {
  document.store.setCadSource(
      id, makeSpatialSource(
              nullptr, {{"Text.WidthFactor", 1, {widthFactor}}, {"Text.Oblique", 1, {oblique}}}));
}

inline std::set<std::string> folderEntries(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class SvgExportTest : public ::testing::Test {
 protected:
  std::string exportOrFail(std::uint16_t options = kBoth) {
    std::string error;
    EXPECT_TRUE(exportSvgFile(document_, target_, options, &error)) << error;
    return readFileBytes(target_);
  }

  std::string exportFails(std::uint16_t options = kBoth) {
    std::string error;
    EXPECT_FALSE(exportSvgFile(document_, target_, options, &error));
    return error;
  }

  // The element lines of the file: everything between the comment and the end tag.
  std::string body(std::uint16_t options = kBoth) {
    const std::string file = exportOrFail(options);
    const std::size_t start = file.find("-->\r\n") + 5;
    return file.substr(start, file.rfind("</svg>") - start);
  }

  // The export drawn by librsvg at pixelsPerMm of a 100 x 50 mm drawing.
  std::optional<test::RgbaImage> drawnByLibrsvg(int pixelsPerMm = 1) {
    exportOrFail();
    const fs::path png = dir_ / "out.png";
    const test::ToolResult result = test::runTool(
        {"rsvg-convert", "--width=" + std::to_string(100 * pixelsPerMm),
         "--height=" + std::to_string(50 * pixelsPerMm), "-o", png.string(), target_.string()},
        30);
    if (!result.started) ADD_FAILURE() << "rsvg-convert is not installed (librsvg2-bin)";
    if (result.exitCode != 0) ADD_FAILURE() << result.output;
    return test::readRgbaPng(png);
  }

  test::TempDir dir_;
  fs::path target_ = dir_ / "out.svg";
  Document document_;
};

// The RGBA of the pixel at x and yUp pixels above the bottom row.
inline const std::uint8_t* pixelAt(const test::RgbaImage& image, int x, int yUp) {
  const std::size_t row = static_cast<std::size_t>(image.height - 1 - yUp);
  return &image.pixels[(row * image.width + static_cast<std::size_t>(x)) * 4];
}

// The number after name=" in the file's root element; NaN when it has none.
inline double rootNumber(const std::string& file, const std::string& name) {
  const std::size_t at = file.find(" " + name + "=\"");
  if (at == std::string::npos) return std::nan("");
  return std::stod(file.substr(at + name.size() + 3));
}

}  // namespace kv::test
