/*
 * Drives the command-line tools pdftoppm, pdfinfo and qpdf on a PDF and turns what they write into
 * values a test can compare. Reading a page renders it to a grey picture in a temporary directory,
 * loads that picture, then asks pdfinfo for the page's rotation and turns the picture back by it.
 * Stroke colours take a separate path: qpdf rewrites the file and a regular expression picks the
 * operators out of the text. A failed render or rewrite gives an empty result.
 */
#include "tests/plot/print/printed_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

// A binary PGM (P5) of 8-bit samples, as pdftoppm -gray writes it.
std::optional<PrintedPage> readPgm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  // A header that fails to parse leaves zeros behind and is refused here too. A maximum of 255
  // means one byte per sample, which the read below relies on.
  if (magic != "P5" || width <= 0 || height <= 0 || width > 20000 || height > 20000 ||
      maximum != 255)
    return std::nullopt;
  // Extraction stops before the single whitespace byte that ends the header; left unread, it would
  // shift every sample by one.
  in.get();
  PrintedPage page{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
  in.read(reinterpret_cast<char*>(page.grey.data()),
          static_cast<std::streamsize>(page.grey.size()));
  if (!in) return std::nullopt;
  return page;
}

// Turns the picture a quarter counter-clockwise `quarters` times.
PrintedPage turnCounterClockwise(PrintedPage page, int quarters) {
  for (int q = 0; q < quarters; ++q) {
    // Width and height swap. In a 3 by 2 picture the top right pixel (2, 0) lands at row 3 - 1 - 2
    // = 0, column 0.
    PrintedPage turned{page.height, page.width, std::vector<std::uint8_t>(page.grey.size())};
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x)
        turned.grey[std::size_t(page.width - 1 - x) * turned.width + y] =
            page.grey[std::size_t(y) * page.width + x];
    page = std::move(turned);
  }
  return page;
}

}  // namespace

std::string pdfInfoField(const std::filesystem::path& pdf, const std::string& name) {
  const ToolResult info = runTool({"pdfinfo", pdf.string()});
  std::istringstream lines(info.output);
  for (std::string line; std::getline(lines, line);) {
    // The colon is part of the match, so "Page" does not find the line "Page rot:".
    if (line.rfind(name + ":", 0) != 0) continue;
    const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

std::set<std::uint32_t> strokeColoursOf(const std::filesystem::path& pdf) {
  TempDir dir;
  const std::filesystem::path plain = dir.path() / "plain.pdf";
  if (runTool({"qpdf", "--qdf", "--object-streams=disable", pdf.string(), plain.string()})
          .exitCode != 0)
    return {};
  std::ifstream in(plain, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The lookahead leaves the whitespace after RG unconsumed, so it can also serve as the separator
  // in front of the next match.
  static const std::regex stroke(R"((?:^|[\s])([0-9.]+) ([0-9.]+) ([0-9.]+) RG(?=[\s]))");
  std::set<std::uint32_t> colours;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), stroke);
       it != std::sregex_iterator(); ++it) {
    std::uint32_t rgb = 0;
    for (int channel = 1; channel <= 3; ++channel) {
      const std::string digits = (*it)[channel].str();
      double value = 0.0;
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // "0.2 0.4 0.6 RG" gives 51, 102 and 153, packed as 0x336699.
      rgb = rgb << 8 | static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    }
    colours.insert(rgb);
  }
  return colours;
}

std::optional<PrintedPage> readPrintedPage(const std::filesystem::path& pdf) {
  TempDir dir;
  const ToolResult render = runTool({"pdftoppm", "-r", "72", "-gray", "-f", "1", "-l", "1",
                                     "-singlefile", pdf.string(), (dir.path() / "page").string()});
  if (render.exitCode != 0) return std::nullopt;
  std::optional<PrintedPage> page = readPgm(dir.path() / "page.pgm");
  if (!page) return std::nullopt;
  // Stays 0, and the page unturned, when pdfinfo gives no number. The modulo below keeps turns in
  // 0..3: -90 becomes 3.
  int rotation = 0;
  const std::string rot = pdfInfoField(pdf, "Page rot");
  std::from_chars(rot.data(), rot.data() + rot.size(), rotation);
  // The renderer applied /Rotate clockwise; turning back undoes it.
  return turnCounterClockwise(std::move(*page), ((rotation / 90) % 4 + 4) % 4);
}

}  // namespace kv::test
