// A printed PDF read back as the sheet was drawn: poppler's pdftoppm renders it in grey at 72 dpi
// and the printer's feed rotation (the page's /Rotate) is turned back, so x runs along the
// sheet's width as the page was laid out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv::test {

struct PrintedPage {
  int width = 0;  // pixels at 72 dpi
  int height = 0;
  std::vector<std::uint8_t> grey;  // row by row, 0 black .. 255 white

  bool ink(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x] < 128; }
  // Pixels at 72 dpi to millimetres.
  static double millimetres(double pixels) { return pixels * 25.4 / 72.0; }
};

// The first page of the file; none when the tools fail. pdfinfo's "Page rot" decides the turn.
std::optional<PrintedPage> readPrintedPage(const std::filesystem::path& pdf);

// The stroke colours (0xRRGGBB) that the file's content sets with "r g b RG", read from qpdf's
// uncompressed rewrite of it; channels are rounded to the nearest of 0..255. Empty when qpdf
// cannot read the file.
std::set<std::uint32_t> strokeColoursOf(const std::filesystem::path& pdf);

// The value of one "Name: value" line of pdfinfo's report; empty when there is none.
std::string pdfInfoField(const std::filesystem::path& pdf, const std::string& name);

}  // namespace kv::test
