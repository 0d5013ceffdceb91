/*
 * Validates the input of one PDF file, then hands out its object numbers. The page loop gathers
 * the distinct alphas and images of the whole file, and each page keeps indexes into the shared
 * image list. Numbering waits until these sets are complete, because their sizes decide where the
 * next group begins. Catalog, page tree, pages and page contents have fixed numbers, so the plan
 * stores none for them.
 */
#include "plot/pdf/internal/pdf_write_plan.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>

#include "plot/pdf/pdf_page.h"

namespace kv::internal {
namespace {

using ImageKey = std::tuple<std::filesystem::path, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::filesystem::path>;

[[noreturn]] void fail(const char* message) {
  throw std::runtime_error(message);
}

// A CFF font passes without a CIDToGIDMap; any other font must bring one that is not empty.
void checkFont(const PdfFontResource& font) {
  const bool complete =
      font.programLength > 0 && font.programLength <= kMaxPdfFontProgramBytes &&
      font.program != nullptr && (font.isCff || (font.cidToGidMap && font.cidToGidMapLength > 0)) &&
      font.toUnicode && font.toUnicodeLength > 0 && font.widths && font.widthsLength > 0;
  if (!complete) fail("incomplete Unicode font resource");
}

bool validPageSide(double side) {
  return std::isfinite(side) && side > 0 && side <= kMaxPdfPageSide;
}

// A file whose size cannot be read counts as a mismatch, so a missing file and a wrong length give
// the same result.
bool fileHasSize(const std::filesystem::path& path, std::uint64_t expected) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return !error && size == expected;
}

void checkPlacement(const PdfImagePlacement& image) {
  const bool pixelsOk = image.pixelWidth >= 1 && image.pixelWidth <= kMaxPdfImageSide &&
                        image.pixelHeight >= 1 && image.pixelHeight <= kMaxPdfImageSide;
  const bool placementOk = std::isfinite(image.x) && std::isfinite(image.y) &&
                           std::isfinite(image.width) && image.width > 0 &&
                           std::isfinite(image.height) && image.height > 0;
  if (!pixelsOk || !placementOk) fail("invalid PDF image dimensions or placement");
}

// Works on the text of the path alone: a/./b and a/b become equal, while symbolic links are not
// resolved.
std::filesystem::path normalised(const std::filesystem::path& path) {
  return path.empty() ? path : path.lexically_normal();
}

}  // namespace

PdfWritePlan planPdfFile(const PdfPage* pages, std::uint64_t pageCount,
                         const std::filesystem::path& target) {
  if (target.empty() || pages == nullptr || pageCount == 0 || pageCount > kMaxPdfPages)
    fail("PDF needs 1..1024 pages and a target file");

  PdfWritePlan plan;
  plan.unicodeFont = pages[0].unicodeFont;
  plan.symbolFont = pages[0].symbolFont;
  if (plan.symbolFont && !plan.unicodeFont) fail("symbol fallback without primary font");
  if (plan.unicodeFont) checkFont(*plan.unicodeFont);
  if (plan.symbolFont) checkFont(*plan.symbolFont);

  std::map<ImageKey, std::size_t> imageIndex;
  plan.pages.resize(pageCount);
  for (std::uint64_t i = 0; i < pageCount; ++i) {
    const PdfPage& page = pages[i];
    if (!validPageSide(page.width) || !validPageSide(page.height)) fail("invalid PDF MediaBox");
    // Compares the pointers, not the font data, because the file gets one set of objects per font
    // and all pages refer to it.
    if (page.unicodeFont != plan.unicodeFont || page.symbolFont != plan.symbolFont)
      fail("all pages must share the same prepared CID font resources");

    std::error_code spoolError;
    // The size itself is not needed; the call only shows whether the spool can be found.
    static_cast<void>(std::filesystem::file_size(page.contentSpool, spoolError));
    if (spoolError) throw std::runtime_error("PDF graphics spool missing: " + spoolError.message());

    if (page.alphas.size() > kMaxPdfAlphasPerPage) fail("too many PDF transparency states");
    for (const double alpha : page.alphas) {
      if (!std::isfinite(alpha) || alpha < 0 || alpha > 1) fail("PDF alpha out of range");
      // The map keeps one entry per distinct value, however many pages use it; 0 holds the place
      // until the numbering below.
      plan.alphaObjects.emplace(alpha, 0);
    }

    for (const PdfImagePlacement& image : page.images) {
      checkPlacement(image);
      const std::uint64_t channels = image.rgb != 0 ? 3 : 1;
      const std::uint64_t pixels = std::uint64_t{image.pixelWidth} * image.pixelHeight;
      const std::uint64_t rawBytes = pixels * channels;  // at most 3 * 2^28, no overflow
      // The limit is 2^28 bytes, so a gray image of 16384 by 16384 just fits, while an RGB image
      // of that size is refused.
      if (rawBytes > kMaxPdfImageBytes) fail("PDF image exceeds 256MiB per-resource budget");

      // The dimensions belong to the key because the same file read as 100 by 50 and as 50 by 100
      // samples makes two different images.
      ImageKey key{normalised(image.samplesPath), image.pixelWidth, image.pixelHeight, image.rgb,
                   normalised(image.alphaPath)};
      auto found = imageIndex.find(key);
      if (found == imageIndex.end()) {
        if (!fileHasSize(std::get<0>(key), rawBytes))
          fail("PDF image raw sample count mismatch or missing file");
        if (!std::get<4>(key).empty() && !fileHasSize(std::get<4>(key), pixels))
          fail("PDF image alpha plane size mismatch or missing file");
        PdfDistinctImage distinct;
        distinct.samplesPath = std::get<0>(key);
        distinct.pixelWidth = image.pixelWidth;
        distinct.pixelHeight = image.pixelHeight;
        distinct.rgb = image.rgb;
        distinct.alphaPath = std::get<4>(key);
        distinct.rawBytes = rawBytes;
        plan.images.push_back(std::move(distinct));
        found = imageIndex.emplace(std::move(key), plan.images.size() - 1).first;
      }
      plan.pages[i].images.push_back(found->second);
    }
  }

  // Object numbers, counted wide: only distinct images are unbounded in number.
  const std::uint64_t n = pageCount;
  // Objects 1 and 2 are the catalog and the page tree, and page i takes 2i + 3 and 2i + 4. Two
  // pages thus end at 6, and the info object is 7.
  plan.infoObject = static_cast<std::uint32_t>(2 * n + 3);
  std::uint64_t next = 2 * n + 4;
  const auto take = [&next] { return static_cast<std::uint32_t>(next++); };
  if (plan.unicodeFont) {
    plan.unicodeFontObject = take();
    // A font takes six consecutive numbers; only the first is stored, and the other five are
    // skipped here.
    next += 5;
  }
  if (plan.symbolFont) {
    plan.symbolFontObject = take();
    next += 5;
  }
  // Checked before the remaining numbers are narrowed to 32 bits. Four per image is the upper
  // bound: image, its length, mask and mask length.
  if (next + plan.alphaObjects.size() + 4 * plan.images.size() + pageCount > UINT32_MAX)
    fail("duplicate/out-of-range PDF object");
  // Two pages without fonts or alphas, with two images of which one has a mask, continue at 8:
  // images 8 and 9, their lengths 10 and 11, the mask 12 and 13, content lengths 14 and 15.
  // objectCount is then 16.
  for (auto& [alpha, object] : plan.alphaObjects)
    object = take();
  for (PdfDistinctImage& image : plan.images)
    image.imageObject = take();
  for (PdfDistinctImage& image : plan.images)
    image.imageLengthObject = take();
  for (PdfDistinctImage& image : plan.images) {
    if (image.alphaPath.empty()) continue;
    image.maskObject = take();
    image.maskLengthObject = take();
  }
  for (PdfPagePlan& page : plan.pages)
    page.contentLengthObject = take();
  plan.objectCount = static_cast<std::uint32_t>(next);
  return plan;
}

}  // namespace kv::internal
