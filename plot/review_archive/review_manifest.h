// The manifest of a review archive ("manifest.csv"): one row per capture, read by column name
// and validated row by row, and the row a capture appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One capture; the fields carry the manifest's column names.
struct ReviewCaptureRecord {
  std::uint64_t capture_id = 0;  // unique in the archive, never 0
  std::int64_t utc_time = 0;     // seconds since 1970-01-01T00:00:00Z
  std::uint64_t entity_id = 0;   // never 0
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
  std::uint32_t width_px = 0;
  std::uint32_t height_px = 0;
  std::uint64_t geometry_revision = 0;  // 0 when not recorded
  std::string source_drawing;           // the drawing's file name, or "Untitled"
  std::string image;                    // relative to the archive folder, never empty

  bool operator==(const ReviewCaptureRecord&) const = default;
};

struct ReviewManifest {
  std::vector<ReviewCaptureRecord> records;  // the valid rows, in file order
  std::uint64_t invalidRows = 0;
  // Valid rows whose capture_id an earlier valid row already had; they stay in records.
  std::uint64_t duplicateIds = 0;
  bool hasGeometryRevision = false;  // the header names "geometry_revision"
};

// The header of a new manifest, without its LF.
inline constexpr std::string_view kReviewManifestHeader =
    "capture_id,utc_time,source_drawing,entity_id,min_x,min_y,max_x,max_y,width_px,height_px,"
    "image,geometry_revision";

// The largest manifest read. A million captures take about 200 MB; anything larger is not a
// manifest this program wrote, and reads as one invalid row.
inline constexpr std::size_t kMaxReviewManifestBytes = std::size_t{256} << 20;
// Header columns looked at; names further right are ignored, and rows are split no further.
inline constexpr std::size_t kMaxReviewManifestColumns = 1024;

// The manifest in the bytes of a file: the header's columns by name (first occurrence wins,
// others ignored), then every non-empty line as a row; one CR before each LF is dropped. A
// header lacking one of the eleven required columns gives no rows and one invalid row.
ReviewManifest parseReviewManifest(std::string_view bytes);

// The manifest file. Never fails: a file that cannot be opened, is not a regular file (a link
// is not followed) or is empty reads as an empty manifest; one above kMaxReviewManifestBytes
// reads as one invalid row.
ReviewManifest readReviewManifest(const std::filesystem::path& manifestPath);

// One manifest line with its LF: the fixed column order of kReviewManifestHeader, the
// coordinates with 17 significant digits, geometry_revision only when asked for.
std::string formatReviewManifestRow(const ReviewCaptureRecord& record, bool withGeometryRevision);

}  // namespace kv
