// librsvg (rsvg-convert) as the oracle: flattened path data, written back as straight segments,
// must render almost as the original curves do, and the text of the <use> expansion exactly as
// the original document does.
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/svg/svg_path_data.h"
#include "exchange/svg/svg_use_expansion.h"
#include "tests/exchange/svg/png_pixels.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Renders the SVG text with rsvg-convert at its own size.
test::RgbaImage render(const test::TempDir& dir, const std::string& name, const std::string& svg) {
  const std::filesystem::path source = dir / (name + ".svg");
  const std::filesystem::path png = dir / (name + ".png");
  writeFile(source, svg);
  const test::ToolResult result =
      test::runTool({"rsvg-convert", "-o", png.string(), source.string()}, 30);
  EXPECT_TRUE(result.started) << "rsvg-convert is not installed (librsvg2-bin)";
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::optional<test::RgbaImage> image = test::readRgbaPng(png);
  EXPECT_TRUE(image.has_value()) << "unreadable PNG from rsvg-convert";
  return image.value_or(test::RgbaImage{});
}

std::string number(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The subpaths as path data of straight segments only.
std::string polylineData(const std::vector<SvgSubpath>& subpaths) {
  std::string d;
  for (const SvgSubpath& subpath : subpaths) {
    for (std::size_t i = 0; i < subpath.points.size(); ++i) {
      d += (i == 0 ? "M" : " L") + number(subpath.points[i].x) + " " + number(subpath.points[i].y);
    }
    if (subpath.closed) d += " Z";
    d += " ";
  }
  return d;
}

std::string document(const std::vector<std::string>& pathData) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"240\" "
      "viewBox=\"0 0 240 240\"><g fill=\"none\" stroke=\"black\" stroke-width=\"2\">";
  for (const std::string& d : pathData)
    svg += "<path d=\"" + d + "\"/>";
  return svg + "</g></svg>";
}

// Pixels inked in either image, and those whose alpha differs by more than a quarter of the range.
struct InkComparison {
  std::size_t inked = 0;
  std::size_t differing = 0;
};

InkComparison compareInk(const test::RgbaImage& a, const test::RgbaImage& b) {
  InkComparison comparison;
  for (std::size_t i = 3; i < a.pixels.size() && i < b.pixels.size(); i += 4) {
    if (a.pixels[i] == 0 && b.pixels[i] == 0) continue;
    ++comparison.inked;
    if (std::abs(int{a.pixels[i]} - int{b.pixels[i]}) > 64) ++comparison.differing;
  }
  return comparison;
}

TEST(SvgRsvgOracle, FlattenedPathsRenderLikeTheCurves) {
  const std::vector<std::string> curves = {
      "M20 20 C20 80 80 80 80 20 S140 -40 140 20",
      "m 150 30 c 10 30 30 30 40 0 l 0 40 h -40 z",
      "M20 100 Q50 160 80 100 T140 100 t30 0",
      "M20 150 A30 20 0 0 1 80 150 A30 30 45 1 0 120 180 a 20 10 -30 0 1 40 -20",
      "M100 60 A25 25 0 1 1 99.9 60 Z",
      "M180 150 a10 40 0 1 0 1 40 q 20 20 30 0 s 10 -20 20 0 v-30 H180",
  };
  std::vector<std::string> flattened;
  for (const std::string& d : curves)
    flattened.push_back(polylineData(parseSvgPathData(d)));

  test::TempDir dir;
  const test::RgbaImage original = render(dir, "curves", document(curves));
  const test::RgbaImage ours = render(dir, "flattened", document(flattened));
  ASSERT_EQ(original.width, 240u);
  ASSERT_EQ(ours.width, 240u);
  const InkComparison comparison = compareInk(original, ours);
  ASSERT_GT(comparison.inked, 2000u);
  // Sixteen samples per cubic and 10 degrees per arc step leave the chords within a small part
  // of a pixel of the curves: at most 1 % of the inked pixels may differ noticeably (about 0.1 %
  // do with librsvg 2.54).
  EXPECT_LE(comparison.differing * 100, comparison.inked)
      << comparison.differing << " of " << comparison.inked << " inked pixels differ";
}

TEST(SvgRsvgOracle, ExpandedUsesRenderPixelIdentical) {
  const std::string fixtures[] = {
      // Symbols, defs and nested uses with placements, transforms and inherited fill.
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"200\" height=\"200\">"
      "<defs><g id=\"dot\"><circle cx=\"10\" cy=\"10\" r=\"8\"/></g>"
      "<g id=\"pair\"><use href=\"#dot\"/><use xlink:href=\"#dot\" x=\"25\" "
      "fill=\"red\"/></g></defs>"
      "<symbol id=\"mark\"><path d=\"M5 5 L40 5 L20 30 Z\" stroke=\"blue\"/></symbol>"
      "<use href=\"#pair\" x=\"10\" y=\"10\" fill=\"green\"/>"
      "<use href=\"#pair\" transform=\"rotate(30 100 100)\" y=\"60\"/>"
      "<use href=\"#mark\" x=\"120\" y=\"120\" fill=\"orange\"/>"
      "<use href=\"#mark\" transform=\"scale(1.5)\" x=\"10\" y=\"80\"/>"
      "<g transform=\"translate(100 20)\"><use href=\"#dot\" x=\"0.5\" y=\"0.25\" "
      "style=\"fill:purple\"/></g>"
      "</svg>",
      // A use of its own ancestor is dropped by both.
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
      "<g id=\"a\"><rect x=\"10\" y=\"10\" width=\"30\" height=\"20\"/><use href=\"#a\" "
      "x=\"40\"/></g></svg>",
  };
  test::TempDir dir;
  int index = 0;
  for (const std::string& fixture : fixtures) {
    SCOPED_TRACE(index);
    SvgImportReport report;
    const std::string expanded = expandSvgUses(fixture, report);
    const test::RgbaImage original = render(dir, "original" + std::to_string(index), fixture);
    const test::RgbaImage ours = render(dir, "expanded" + std::to_string(index), expanded);
    ASSERT_GT(original.pixels.size(), 0u);
    EXPECT_EQ(original.width, ours.width);
    EXPECT_EQ(original.height, ours.height);
    EXPECT_TRUE(original.pixels == ours.pixels) << expanded;
    EXPECT_GT(compareInk(original, ours).inked, 200u);
    ++index;
  }
}

}  // namespace
}  // namespace kv
