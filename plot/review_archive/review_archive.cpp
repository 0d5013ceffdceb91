/*
 * Keeps the manifest of a capture folder: appends rows, hands out ids, counts mismatches and puts
 * finished files in place. No state is held between calls; the folder itself is the shared state,
 * and each operation on it begins with createReviewArchive. An append reads the old manifest
 * whole, writes it and the new row to a temporary file, and lets promoteReviewFile move that over
 * the old one. The gallery is rewritten only after the row is in place.
 */
#include "plot/review_archive/review_archive.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/file_descriptor.h"
#include "plot/review_archive/internal/manifest_append.h"
#include "plot/review_archive/internal/review_folder.h"

namespace kv {
namespace {

using review_archive::EntryKind;

bool setReason(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

// Reads errno in the default case, so it must run directly after the failed read, before another
// call can change errno.
std::string manifestReadFailure(platform::BoundedReadResult result) {
  switch (result) {
    case platform::BoundedReadResult::kTooLarge:
      return "could not read review manifest: larger than 256 MiB";
    case platform::BoundedReadResult::kNotRegular:
      return "could not read review manifest: not a regular file";
    default:
      return "could not read review manifest: " + review_archive::systemText(errno);
  }
}

// The whole existing manifest, empty when there is none; false when one exists but cannot be
// read, so that it is never replaced by a shorter file.
bool readExistingManifest(const std::filesystem::path& path, std::string& bytes,
                          std::string* reason) {
  bytes.clear();
  EntryKind kind = EntryKind::kMissing;
  if (!review_archive::queryEntry(path, kind, nullptr, reason)) return false;
  if (kind == EntryKind::kMissing) return true;
  const platform::BoundedReadResult read =
      platform::readRegularFile(path, kMaxReviewManifestBytes, &bytes, platform::FollowLinks::kNo);
  if (read == platform::BoundedReadResult::kRead) return true;
  return setReason(reason, manifestReadFailure(read));
}

// Id 0 is refused because nextReviewCaptureId returns it for failure. Bounds may have zero width
// or height, but not be reversed.
bool isValidCaptureRecord(const ReviewCaptureRecord& record) {
  return record.capture_id != 0 && record.entity_id != 0 && record.max_x >= record.min_x &&
         record.max_y >= record.min_y && !record.image.empty();
}

}  // namespace

namespace review_archive {

// The image and the old manifest are checked before the temporary file is created, so a refused
// record leaves the manifest as it was. Ids are not compared with those of existing rows.
bool appendManifestRow(const std::filesystem::path& root, const ReviewCaptureRecord& record,
                       std::string* reason) {
  if (!createReviewArchive(root, reason)) return false;
  if (!isValidCaptureRecord(record)) return setReason(reason, "invalid review capture record");
  const std::optional<std::filesystem::path> image = rowImagePath(root, record.image);
  EntryKind kind = EntryKind::kMissing;
  std::uint64_t size = 0;
  // An image value that names no usable path skips the query and leaves kind at kMissing, so it is
  // reported as a missing image.
  if (image && !queryEntry(*image, kind, &size, reason)) return false;
  if (kind != EntryKind::kRegular) return setReason(reason, "review capture image is missing");
  if (size == 0) return setReason(reason, "review capture image is empty");

  const std::filesystem::path manifest = reviewManifestPath(root);
  std::string existing;
  if (!readExistingManifest(manifest, existing, reason)) return false;
  // The header line decides the form of the new row: a manifest whose header lacks the column gets
  // a row without it, so that row and header agree. An empty manifest gets the current header and
  // the full row.
  const std::string_view firstLine = std::string_view(existing).substr(0, existing.find('\n'));
  const bool withGeometryRevision =
      existing.empty() || firstLine.find("geometry_revision") != std::string_view::npos;

  // The temporary file lies beside the manifest, so that promotion is a rename within one folder.
  std::filesystem::path temporary = manifest;
  temporary += kTemporarySuffix;
  platform::FileDescriptor file(createTemporaryFile(temporary));
  if (!file.isOpen()) return setReason(reason, "could not create temporary review manifest");
  std::string tail;
  if (existing.empty()) {
    tail.assign(kReviewManifestHeader);
    tail += '\n';
  } else if (existing.back() != '\n') {
    tail += '\n';
  }
  tail += formatReviewManifestRow(record, withGeometryRevision);
  const bool written = platform::writeAll(file.get(), existing.data(), existing.size()) &&
                       platform::writeAll(file.get(), tail.data(), tail.size());
  // close stands first so that the descriptor is closed even after a failed write. Either failure
  // drops the temporary file and leaves the old manifest in place.
  if (!file.close() || !written) {
    ::unlink(temporary.c_str());
    return setReason(reason, "could not write review manifest");
  }
  return promoteReviewFile(temporary, manifest, reason);
}

}  // namespace review_archive

bool createReviewArchive(const std::filesystem::path& root, std::string* reason) {
  if (root.empty()) return setReason(reason, "review archive root is empty");
  constexpr std::string_view kPrefix = "could not create review archive directory: ";
  std::error_code error;
  // status follows links, so a link to a folder counts as an existing archive.
  const std::filesystem::file_status status = std::filesystem::status(root, error);
  if (std::filesystem::is_directory(status)) return true;
  // Something other than a folder under the name: the system's word for it is "exists".
  if (std::filesystem::exists(status))
    return setReason(reason, std::string(kPrefix) + review_archive::systemText(EEXIST));
  std::filesystem::create_directories(root, error);
  if (error) return setReason(reason, std::string(kPrefix) + error.message());
  return true;
}

std::filesystem::path reviewManifestPath(const std::filesystem::path& root) {
  return root / review_archive::kManifestFileName;
}

std::vector<ReviewCaptureRecord> loadReviewManifest(const std::filesystem::path& root,
                                                    std::string* reason) {
  if (!createReviewArchive(root, reason)) return {};
  const std::filesystem::path path = reviewManifestPath(root);
  EntryKind kind = EntryKind::kMissing;
  if (!review_archive::queryEntry(path, kind, nullptr, reason)) return {};
  // An archive without a manifest is simply empty, so no reason is set.
  if (kind == EntryKind::kMissing) return {};
  ReviewManifest manifest = readReviewManifest(path);
  // Only the text matters here; the false that setReason returns is ignored, and the valid rows
  // are still handed back.
  if (manifest.invalidRows > 0)
    setReason(reason, "review manifest contains " + std::to_string(manifest.invalidRows) +
                          " invalid row(s)");
  return std::move(manifest.records);
}

// File names count as well as rows, so an image whose row was never written keeps its id. Rows
// with ids 3 and 7 and an image name carrying 12 give 13.
std::uint64_t nextReviewCaptureId(const std::filesystem::path& root, std::string* reason) {
  if (!createReviewArchive(root, reason)) return 0;
  std::uint64_t largest = 0;
  for (const ReviewCaptureRecord& record : readReviewManifest(reviewManifestPath(root)).records)
    largest = std::max(largest, record.capture_id);
  std::vector<std::string> images;
  if (!review_archive::listArchiveImages(root, images, reason,
                                         "could not enumerate review archive: "))
    return 0;
  for (const std::string& name : images)
    largest = std::max(largest, captureIdFromFileName(name));
  // Adding one to the largest value would wrap to 0, which callers read as failure.
  if (largest == std::numeric_limits<std::uint64_t>::max()) {
    setReason(reason, "review capture id space exhausted");
    return 0;
  }
  return largest + 1;
}

bool appendReviewCapture(const std::filesystem::path& root, const ReviewCaptureRecord& record,
                         std::string* reason) {
  if (!review_archive::appendManifestRow(root, record, reason)) return false;
  // The row is already in the manifest here, so false from the gallery does not mean that the row
  // was not added.
  return writeReviewGallery(root, reason);
}

// Rows naming a.png and b.png in a folder holding b.png and c.png give one missing image and one
// orphan. A failure part way returns the counts reached so far, with later ones still zero.
ReviewArchiveAudit auditReviewArchive(const std::filesystem::path& root, std::string* reason) {
  ReviewArchiveAudit audit;
  if (!createReviewArchive(root, reason)) return audit;
  const ReviewManifest manifest = readReviewManifest(reviewManifestPath(root));
  audit.records = manifest.records.size();
  audit.invalidRows = manifest.invalidRows;
  audit.duplicateIds = manifest.duplicateIds;
  // Holds views of the records' image text, so manifest must stay alive and unchanged while the
  // set is used.
  std::unordered_set<std::string_view> named;
  for (const ReviewCaptureRecord& record : manifest.records) {
    named.insert(record.image);
    bool present = false;
    if (!review_archive::rowImagePresent(root, record.image, present, reason)) return audit;
    if (!present) ++audit.missingImages;
  }
  std::vector<std::string> images;
  if (!review_archive::listArchiveImages(root, images, reason,
                                         "could not enumerate review archive: "))
    return audit;
  audit.images = images.size();
  for (const std::string& name : images)
    if (!named.contains(name)) ++audit.orphanImages;
  // The result is dropped because the counts stand without the gallery; a failure shows only in
  // reason.
  writeReviewGallery(root, reason);
  return audit;
}

bool promoteReviewFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                       std::string* reason) {
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (!error) return true;
  std::error_code ignored;
  // Clears away a target that the rename could not replace, such as an empty folder. From here
  // until the second rename succeeds, the temporary file may be the only copy.
  std::filesystem::remove(target, ignored);  // never follows a link
  error.clear();
  std::filesystem::rename(temporary, target, error);
  if (!error) return true;
  review_archive::EntryKind kind = EntryKind::kMissing;
  std::string queryFailure;
  // When the query itself fails it is unknown whether the target survives, so the temporary file
  // is kept in that case too.
  const bool known = review_archive::queryEntry(target, kind, nullptr, &queryFailure);
  // Without the target the temporary file holds the only copy of the content.
  if (known && kind != EntryKind::kMissing) std::filesystem::remove(temporary, ignored);
  return setReason(reason, "could not promote review archive file: " + error.message());
}

}  // namespace kv
