// Moving the captures of one review archive into another, as when an unsaved drawing's archive
// follows it beside its first file.
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <unordered_set>

#include "plot/review_archive/internal/manifest_append.h"
#include "plot/review_archive/internal/review_folder.h"
#include "plot/review_archive/review_archive.h"

namespace kv {
namespace {

using review_archive::EntryKind;

constexpr std::uint64_t kLastCaptureId = std::numeric_limits<std::uint64_t>::max();

bool mergeFailure(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

bool isSameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// The ids the merge hands out, from the destination's next free one; the last 64-bit id is
// handed out once.
class CaptureIdSequence {
 public:
  explicit CaptureIdSequence(std::uint64_t first) : next_(first) {}
  bool take(std::uint64_t& id) {
    if (exhausted_) return false;
    id = next_;
    if (next_ == kLastCaptureId)
      exhausted_ = true;
    else
      ++next_;
    return true;
  }

 private:
  std::uint64_t next_;
  bool exhausted_ = false;
};

// The source's files the merge took over, deleted once the destination is complete.
struct CarriedFiles {
  std::vector<std::filesystem::path> paths;
  std::unordered_set<std::string> rowImages;  // the image values of merged rows
};

// Gives the row a fresh id and capture name that no file in the destination has yet.
bool chooseFreeCaptureName(const std::filesystem::path& destination, CaptureIdSequence& ids,
                           ReviewCaptureRecord& row, std::string* reason) {
  while (true) {
    if (!ids.take(row.capture_id))
      return mergeFailure(reason, "review capture id space exhausted during merge");
    row.image = reviewCaptureImageName(row.capture_id, row.entity_id, row.utc_time);
    EntryKind kind = EntryKind::kMissing;
    if (!review_archive::queryEntry(destination / row.image, kind, nullptr, reason)) return false;
    if (kind == EntryKind::kMissing) return true;
  }
}

bool mergeRows(const std::filesystem::path& destination, const std::filesystem::path& source,
               const std::vector<ReviewCaptureRecord>& rows, CaptureIdSequence& ids,
               CarriedFiles& carried, std::string* reason) {
  for (const ReviewCaptureRecord& sourceRow : rows) {
    bool present = false;
    if (!review_archive::rowImagePresent(source, sourceRow.image, present, reason)) return false;
    if (!present) continue;  // a row without its image is left behind
    const std::filesystem::path from = *review_archive::rowImagePath(source, sourceRow.image);
    ReviewCaptureRecord row = sourceRow;
    if (!chooseFreeCaptureName(destination, ids, row, reason)) return false;
    const std::filesystem::path to = destination / row.image;
    if (!review_archive::copyFileExclusively(from, to))
      return mergeFailure(reason,
                          "could not merge review image: " + review_archive::systemText(errno));
    if (!review_archive::appendManifestRow(destination, row, reason)) {
      ::unlink(to.c_str());
      return false;
    }
    carried.paths.push_back(from);
    carried.rowImages.insert(sourceRow.image);
  }
  return true;
}

// The first of "recovered_<name>", "recovered_1_<name>", "recovered_2_<name>", ... that the
// destination does not hold.
bool chooseRecoveredName(const std::filesystem::path& destination, const std::string& name,
                         std::filesystem::path& chosen, std::string* reason) {
  for (std::uint64_t attempt = 0;; ++attempt) {
    const std::string prefix =
        attempt == 0 ? std::string("recovered_") : "recovered_" + std::to_string(attempt) + "_";
    chosen = destination / std::filesystem::path(prefix + name);
    EntryKind kind = EntryKind::kMissing;
    if (!review_archive::queryEntry(chosen, kind, nullptr, reason)) return false;
    if (kind == EntryKind::kMissing) return true;
  }
}

bool recoverUnlistedImages(const std::filesystem::path& destination,
                           const std::filesystem::path& source, CarriedFiles& carried,
                           std::string* reason) {
  std::vector<std::string> images;
  if (!review_archive::listArchiveImages(source, images, reason,
                                         "could not enumerate source review archive: "))
    return false;
  for (const std::string& name : images) {
    if (carried.rowImages.contains(name)) continue;
    std::filesystem::path target;
    if (!chooseRecoveredName(destination, name, target, reason)) return false;
    const std::filesystem::path from = source / std::filesystem::path(name);
    if (!review_archive::copyFileExclusively(from, target))
      return mergeFailure(
          reason, "could not preserve orphan review image: " + review_archive::systemText(errno));
    carried.paths.push_back(from);
  }
  return true;
}

// Deletes what was carried over and the archive's own files, never through a link; the folder
// goes too when nothing else is left in it.
bool removeCarriedFiles(const std::filesystem::path& source, CarriedFiles& carried,
                        std::string* reason) {
  for (const char* name : {review_archive::kManifestFileName, review_archive::kGalleryFileName}) {
    carried.paths.push_back(source / name);
    carried.paths.push_back(source / (std::string(name) + review_archive::kTemporarySuffix));
  }
  for (const std::filesystem::path& path : carried.paths) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return mergeFailure(reason, "review archive merged but source cleanup failed: " +
                                      review_archive::systemText(errno));
  }
  // Files the archive does not own (notes, subfolders) keep the folder.
  if (::rmdir(source.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
    return mergeFailure(reason, "review archive merged but source cleanup failed: " +
                                    review_archive::systemText(errno));
  return true;
}

}  // namespace

bool mergeReviewArchive(const std::filesystem::path& destination,
                        const std::filesystem::path& source, std::string* reason) {
  if (source.empty() || isSameFolder(source, destination)) return true;
  std::error_code error;
  const bool sourceExists = std::filesystem::exists(source, error);
  if (error) return mergeFailure(reason, error.message());
  if (!sourceExists) return true;
  if (!createReviewArchive(destination, reason)) return false;

  std::string loadReason;
  const std::vector<ReviewCaptureRecord> rows = loadReviewManifest(source, &loadReason);
  if (!loadReason.empty() && rows.empty())
    return mergeFailure(reason, "could not read source review archive: " + loadReason);
  const std::uint64_t first = nextReviewCaptureId(destination, reason);
  if (first == 0) return false;

  CaptureIdSequence ids(first);
  CarriedFiles carried;
  if (!mergeRows(destination, source, rows, ids, carried, reason) ||
      !recoverUnlistedImages(destination, source, carried, reason)) {
    // The rows taken over so far are in the manifest; the page shows them.
    if (!carried.paths.empty()) writeReviewGallery(destination, nullptr);
    return false;
  }
  if (!writeReviewGallery(destination, reason)) return false;
  return removeCarriedFiles(source, carried, reason);
}

}  // namespace kv
