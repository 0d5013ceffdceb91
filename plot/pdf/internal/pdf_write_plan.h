// The checks and the object-number plan of one PDF file, made in full before the first byte
// is written so that the file can be produced strictly front to back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace kv {
struct PdfPage;
struct PdfFontResource;
}  // namespace kv

namespace kv::internal {

// Most pages one file takes: a binder of 64 drawings fits with room to spare.
inline constexpr std::uint64_t kMaxPdfPages = 1024;
// Largest page side in PDF units (200 inches), the most viewers handle.
inline constexpr double kMaxPdfPageSide = 14400.0;
// Transparency states one page may name.
inline constexpr std::size_t kMaxPdfAlphasPerPage = 256;
// Largest side of a raster image in pixels.
inline constexpr std::uint32_t kMaxPdfImageSide = 16384;
// Raw samples of one image; larger images are refused rather than streamed for minutes.
inline constexpr std::uint64_t kMaxPdfImageBytes = 256ull * 1024 * 1024;
// Largest font program embedded, the same bound the font loader applies.
inline constexpr std::uint64_t kMaxPdfFontProgramBytes = 50'331'648;

struct PdfDistinctImage {
  std::filesystem::path samplesPath;  // lexically normalised
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  std::uint32_t rgb = 0;
  std::filesystem::path alphaPath;  // lexically normalised, empty when opaque
  std::uint32_t imageObject = 0;
  std::uint32_t imageLengthObject = 0;
  std::uint32_t maskObject = 0;  // 0 without an alpha plane
  std::uint32_t maskLengthObject = 0;
  std::uint64_t rawBytes = 0;
};

struct PdfPagePlan {
  std::vector<std::size_t> images;  // distinct-image index per placement, in placement order
  std::uint32_t contentLengthObject = 0;
};

struct PdfWritePlan {
  const PdfFontResource* unicodeFont = nullptr;
  const PdfFontResource* symbolFont = nullptr;
  std::uint32_t infoObject = 0;
  std::uint32_t unicodeFontObject = 0;  // first of six, 0 without the font
  std::uint32_t symbolFontObject = 0;
  std::map<double, std::uint32_t> alphaObjects;  // exact value -> ExtGState object
  std::vector<PdfDistinctImage> images;          // in order of first use
  std::vector<PdfPagePlan> pages;
  std::uint32_t objectCount = 0;  // highest object number + 1, the trailer's /Size
};

// Checks every input and numbers every object. Throws with the fixed message of the first
// check that fails; nothing is created on disk.
PdfWritePlan planPdfFile(const PdfPage* pages, std::uint64_t pageCount,
                         const std::filesystem::path& target);

}  // namespace kv::internal
