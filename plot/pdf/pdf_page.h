// The input records of the PDF file writer: pages, image placements, prepared fonts and the
// document information texts. The caller owns them; the writer keeps nothing past the call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

// One prepared embedded font, as views into buffers the caller keeps alive during the write.
struct PdfFontResource {
  const std::uint8_t* program = nullptr;  // the whole font file, embedded as it is
  std::uint64_t programLength = 0;
  const std::uint8_t* cidToGidMap = nullptr;  // required unless isCff
  std::uint64_t cidToGidMapLength = 0;
  const char* toUnicode = nullptr;
  std::uint64_t toUnicodeLength = 0;
  const char* widths = nullptr;  // the text between the brackets of /W
  std::uint64_t widthsLength = 0;
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  std::int32_t capHeight = 0;
  bool isCff = false;
};

// One raster image placed on a page; samples are 8-bit, rows top to bottom, no padding.
struct PdfImagePlacement {
  std::filesystem::path samplesPath;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::uint32_t rgb = 0;            // 0: one grey byte per pixel; otherwise three bytes R, G, B
  bool overlay = false;             // true draws the image over the spool content
  std::filesystem::path alphaPath;  // one alpha byte per pixel; empty means opaque
};

struct PdfPage {
  double width = 0;  // PDF units (1/72 inch)
  double height = 0;
  std::filesystem::path contentSpool;            // uncompressed content-stream operators
  const PdfFontResource* unicodeFont = nullptr;  // /F2
  const PdfFontResource* symbolFont = nullptr;   // /F3
  std::vector<PdfImagePlacement> images;         // /Im1, /Im2, ...
  std::vector<double> alphas;                    // /GS0, /GS1, ...
};

// UTF-8 texts of the Info dictionary; an empty one is left out.
struct PdfDocumentInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
};

}  // namespace kv
