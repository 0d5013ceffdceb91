// A review archive: one flat folder of revision-cloud captures (PNG images), their manifest
// "manifest.csv" and the gallery page "index.html". Every operation reads the folder afresh,
// runs on the caller's thread and, when it can fail, leaves a one-line reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plot/review_archive/review_archive_text.h"
#include "plot/review_archive/review_manifest.h"

namespace kv {

struct ReviewArchiveAudit {
  std::uint64_t records = 0;  // valid rows
  std::uint64_t images = 0;   // archive images in the folder
  std::uint64_t invalidRows = 0;
  std::uint64_t duplicateIds = 0;
  std::uint64_t missingImages = 0;  // valid rows whose image is not a non-empty regular file
  std::uint64_t orphanImages = 0;   // archive images no valid row names

  bool operator==(const ReviewArchiveAudit&) const = default;
};

// Creates the folder and its missing parents; an existing folder is success. Every operation
// below starts with this step and stops with its reason when it fails.
bool createReviewArchive(const std::filesystem::path& root, std::string* reason = nullptr);

std::filesystem::path reviewManifestPath(const std::filesystem::path& root);

// The valid rows of the archive's manifest; none without one. A manifest with invalid rows
// leaves a warning in reason while its valid rows are returned.
std::vector<ReviewCaptureRecord> loadReviewManifest(const std::filesystem::path& root,
                                                    std::string* reason = nullptr);

// One above the largest id that a valid row or an archive image's name carries; 0 on failure.
std::uint64_t nextReviewCaptureId(const std::filesystem::path& root, std::string* reason = nullptr);

// Adds the row of an image already in the folder to the manifest (rewritten through
// "manifest.csv.tmp"), then rewrites the gallery; returns the gallery's result once the row is
// in place.
bool appendReviewCapture(const std::filesystem::path& root, const ReviewCaptureRecord& record,
                         std::string* reason = nullptr);

// Counts rows and images and rewrites the gallery; repairs nothing. Any reason is a warning:
// the counts come back in every case (all zero when the folder cannot be created).
ReviewArchiveAudit auditReviewArchive(const std::filesystem::path& root,
                                      std::string* reason = nullptr);

// Rewrites "index.html" from the manifest and the folder's images.
bool writeReviewGallery(const std::filesystem::path& root, std::string* reason = nullptr);

// Moves the captures of the source archive into the destination under new ids; images no row
// names arrive as "recovered_" copies. What was carried over is then deleted from the source,
// and the source folder with it when nothing else is left in it.
bool mergeReviewArchive(const std::filesystem::path& destination,
                        const std::filesystem::path& source, std::string* reason = nullptr);

// Moves a finished temporary file over its target (deleting the target and moving again when
// the first move fails). When both fail the temporary file is removed if the target still
// exists, and kept when it holds the only copy.
bool promoteReviewFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                       std::string* reason = nullptr);

}  // namespace kv
