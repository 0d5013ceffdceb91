// The gallery page "index.html": every archive image, newest capture first, with its manifest
// row, then the rows whose image is gone.
#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "plot/review_archive/internal/manifest_append.h"
#include "plot/review_archive/internal/review_folder.h"
#include "plot/review_archive/review_archive.h"

namespace kv {
namespace {

// Opens the document up to and including the body tag; galleryPage adds the header and the main
// element and closes everything. The class names meta, orphan and missing are used by the figure
// functions below, so a rename has to be made in both places.
constexpr std::string_view kGalleryHead =
    "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
    "content=\"width=device-width,initial-scale=1\">"
    "<title>Kalvenor Review Archive</title><style>body{margin:0;background:#232323;"
    "color:#f2f0e9;font:14px system-ui,sans-serif}"
    "header{position:sticky;top:0;padding:14px 18px;background:#124337;z-index:2}main{padding:"
    "16px;display:grid;grid-template-columns:repeat(auto-fit,minmax(340px,1fr));gap:14px}"
    "figure{margin:0;background:#343434;border:1px solid #555;padding:8px}img{display:block;"
    "width:100%;height:auto;background:#232323}figcaption{padding:8px 2px 2px;color:#ddd;"
    "overflow-wrap:anywhere}"
    ".meta{font-size:12px;color:#bfc8c4;line-height:1.45}.orphan{color:#ffb36a}.missing{"
    "border-color:#ff8a00;padding:16px}</style></head><body>";
// These three signs are spelled as UTF-8 bytes, matching the charset that kGalleryHead declares.
constexpr std::string_view kMiddleDot = "\xC2\xB7";
constexpr std::string_view kArrow = "\xE2\x86\x92";
constexpr std::string_view kTimes = "\xC3\x97";

// Returns false whatever the text, so that a caller can report and fail in one statement. A null
// reason drops the text.
bool galleryFailure(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

// Spelled out as ASCII ranges, so the answer does not depend on the locale as isalnum would.
bool isUnreservedUriByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// A link to a file beside the page. The name is percent-encoded and follows "./", so that no
// file name ("javascript:x.png") can be read as a scheme or anything but one relative path.
std::string relativeFileLink(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string link = "./";
  for (const char c : name) {
    // Where char is signed, a byte above 0x7F would be negative and its shifted value would index
    // outside kHex. As unsigned, the byte 0xC3 becomes "%C3" and a blank becomes "%20".
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreservedUriByte(byte)) {
      link += c;
      continue;
    }
    link += '%';
    link += kHex[byte >> 4];
    link += kHex[byte & 0x0F];
  }
  // Percent-encoding has to come before the HTML escape. The other way round, "&" would first
  // become "&amp;" and then "%26amp%3B", which names a different file.
  return htmlEscape(link);
}

// Eight significant digits are meant for reading only; the manifest keeps 17. 1234.56789012 shows
// as 1234.5679, and 123456789 as 1.2345679e+08. If the conversion fails, nothing is appended.
void appendGalleryNumber(std::string& out, double value) {
  char digits[32];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 8);
  out.append(digits, error == std::errc() ? end : digits);
}

// The numbers go in as they are, since their digits hold nothing that HTML treats specially. The
// drawing name is free text from the manifest, so it must pass through htmlEscape.
void appendCaptureCaption(std::string& page, const ReviewCaptureRecord& row) {
  page += "<b>Capture #" + std::to_string(row.capture_id) + "</b><div class=\"meta\">";
  page += htmlEscape(formatUtcTimestamp(row.utc_time));
  page += " ";
  page += kMiddleDot;
  page += " entity " + std::to_string(row.entity_id) + " ";
  page += kMiddleDot;
  page += " rev " + std::to_string(row.geometry_revision) + "<br>";
  page += htmlEscape(row.source_drawing);
  page += "<br>[";
  appendGalleryNumber(page, row.min_x);
  page += ", ";
  appendGalleryNumber(page, row.min_y);
  page += "] ";
  page += kArrow;
  page += " [";
  appendGalleryNumber(page, row.max_x);
  page += ", ";
  appendGalleryNumber(page, row.max_y);
  page += "] ";
  page += kMiddleDot;
  page += " " + std::to_string(row.width_px);
  page += kTimes;
  page += std::to_string(row.height_px) + " px</div>";
}

// A null row marks an image that no manifest row names; it is still shown, with its file name as
// the caption. The same link serves the anchor and the picture, and lazy loading lets the browser
// put off fetching pictures that are far from view.
void appendImageFigure(std::string& page, const std::string& name, const ReviewCaptureRecord* row) {
  const std::string link = relativeFileLink(name);
  page += "<figure><a href=\"" + link + "\"><img loading=\"lazy\" src=\"" + link +
          "\"></a><figcaption>";
  if (row) {
    appendCaptureCaption(page, *row);
  } else {
    page += "<span class=\"orphan\"><b>Unindexed recovered image</b></span><div class=\"meta\">";
    page += htmlEscape(name);
    page += "</div>";
  }
  page += "</figcaption></figure>";
}

// Has no img element, because the row's file was not among the listed images. The image value is
// manifest text and is escaped like the drawing name.
void appendMissingFigure(std::string& page, const ReviewCaptureRecord& row) {
  page += "<figure class=\"missing\"><figcaption><b>Missing snapshot for capture #" +
          std::to_string(row.capture_id) + "</b><div class=\"meta\">";
  page += htmlEscape(row.image);
  page += "<br>";
  page += htmlEscape(formatUtcTimestamp(row.utc_time));
  page += " ";
  page += kMiddleDot;
  page += " entity " + std::to_string(row.entity_id) + " ";
  page += kMiddleDot;
  page += " ";
  page += htmlEscape(row.source_drawing);
  page += "</div></figcaption></figure>";
}

std::string galleryPage(const ReviewManifest& manifest, const std::vector<std::string>& images) {
  // The keys view the image strings inside manifest.records, so the records must stay unchanged
  // while the map is in use. When several rows name one image, try_emplace keeps the first, and
  // that row supplies the caption.
  std::unordered_map<std::string_view, const ReviewCaptureRecord*> rowOfImage;
  for (const ReviewCaptureRecord& row : manifest.records)
    rowOfImage.try_emplace(row.image, &row);
  std::string page(kGalleryHead);
  page += "<header><b>Kalvenor Review Archive</b> ";
  page += kMiddleDot;
  page += " " + std::to_string(manifest.records.size()) + " record(s) ";
  page += kMiddleDot;
  page += " " + std::to_string(images.size()) + " image(s)";
  // A manifest that is too large or lacks a required column also counts as one invalid row, so the
  // warning can appear beside "0 record(s)".
  if (manifest.invalidRows > 0) {
    page += " ";
    page += kMiddleDot;
    page += " manifest warnings";
  }
  page += "</header><main>";
  for (const std::string& name : images) {
    const auto found = rowOfImage.find(name);
    appendImageFigure(page, name, found == rowOfImage.end() ? nullptr : found->second);
  }
  // The rows are now checked against the files, the reverse of the lookup above. A second row
  // naming a listed image gets no figure of its own, yet is not reported as missing either.
  // Missing rows follow in manifest order.
  const std::unordered_set<std::string_view> listed(images.begin(), images.end());
  for (const ReviewCaptureRecord& row : manifest.records)
    if (!listed.contains(row.image)) appendMissingFigure(page, row);
  page += "</main></body></html>";
  return page;
}

}  // namespace

bool writeReviewGallery(const std::filesystem::path& root, std::string* reason) {
  if (!createReviewArchive(root, reason)) return false;
  // Reading the manifest cannot fail: without a readable one the record list is empty and each
  // image appears as unindexed.
  const ReviewManifest manifest = readReviewManifest(reviewManifestPath(root));
  std::vector<std::string> images;
  if (!review_archive::listArchiveImages(root, images, reason,
                                         "could not enumerate review archive: "))
    return false;
  // Capture names start with "rev_" and their UTC stamp: the newest comes first, and every
  // capture before the "recovered_" copies.
  std::sort(images.begin(), images.end(), std::greater<>());

  const std::filesystem::path target = root / review_archive::kGalleryFileName;
  std::filesystem::path temporary = target;
  // The path's += adds the suffix without a separator, so the temporary file lies in the same
  // folder as the page it is to replace.
  temporary += review_archive::kTemporarySuffix;
  platform::FileDescriptor file(review_archive::createTemporaryFile(temporary));
  if (!file.isOpen()) return galleryFailure(reason, "could not write review gallery");
  const std::string page = galleryPage(manifest, images);
  // Some write errors show up only when the file is closed, so the result of the close counts as
  // well. Promotion comes after both have succeeded; until then the code here writes only to the
  // temporary file and leaves an existing page alone.
  if (!platform::writeAll(file.get(), page.data(), page.size()) || !file.close())
    return galleryFailure(reason, "could not finalize review gallery");
  return promoteReviewFile(temporary, target, reason);
}

}  // namespace kv
