/*
 * Reads manifest bytes into capture records and formats a record as one manifest line. The header
 * line is resolved once into column positions, and each later line is split only as far as those
 * positions need, then parsed into a record or counted as invalid. One bad row therefore never
 * stops the rest. Reading follows the column names of the file, while writing uses one fixed
 * order, so a writer must know whether the file has the geometry_revision column.
 */
#include "plot/review_archive/review_manifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <limits>
#include <optional>
#include <unordered_set>

#include "core/text/lf_lines.h"
#include "core/text/parse_double.h"
#include "platform/fs/bounded_file_read.h"
#include "plot/review_archive/review_archive_text.h"

namespace kv {
namespace {

// The columns every manifest must have, in the order a row is parsed.
enum ManifestColumn : std::size_t {
  // The values index both kRequiredNames and ManifestColumns::required, so a new column must be
  // added at the same position in the enum and in the names. kRequiredColumns stays last, as it is
  // the count.
  kCaptureId,
  kUtcTime,
  kSourceDrawing,
  kEntityId,
  kMinX,
  kMinY,
  kMaxX,
  kMaxY,
  kWidthPx,
  kHeightPx,
  kImage,
  kRequiredColumns,
};

// A name left out here would still compile: the array would end in an empty name, which a header
// is unlikely to match.
constexpr std::array<std::string_view, kRequiredColumns> kRequiredNames = {
    "capture_id", "utc_time", "source_drawing", "entity_id", "min_x", "min_y",
    "max_x",      "max_y",    "width_px",       "height_px", "image"};
constexpr std::string_view kGeometryRevisionName = "geometry_revision";
// Marks a column that was not found; 0 cannot serve, as it is the position of the first column.
constexpr std::size_t kNoColumn = std::numeric_limits<std::size_t>::max();

// ASCII digits only (no sign, no blank), the value within T.
template <typename T>
std::optional<T> parseManifestDigits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With only digits left, this catches values too large for T: "4294967296" fails for 32 bits,
  // while "007" gives 7.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads count digits starting at at, without checking the length of the text; the caller has
// already made sure of it.
bool twoOrFourDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The month must lie in 1 to 12, since it indexes the table; parseManifestTime tests it before
// calling. 2000 and 2024 are leap years, 1900 is not.
int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY-MM-DDTHH:MM:SSZ" (whatever follows the Z is not looked at) at or after the epoch, else
// the whole field as decimal seconds with an optional "-".
std::optional<std::int64_t> parseManifestTime(std::string_view text) {
  // The length is tested first so that the fixed positions exist.
  if (text.size() >= 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
      text[16] == ':' && text[19] == 'Z') {
    // Once the separators match, the text is taken as a date for good: a bad digit or an
    // impossible day rejects it, with no second try as decimal seconds.
    int year, month, day, hour, minute, second;
    if (!twoOrFourDigits(text, 0, 4, year) || !twoOrFourDigits(text, 5, 2, month) ||
        !twoOrFourDigits(text, 8, 2, day) || !twoOrFourDigits(text, 11, 2, hour) ||
        !twoOrFourDigits(text, 14, 2, minute) || !twoOrFourDigits(text, 17, 2, second))
      return std::nullopt;
    // A leap second counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60)
      return std::nullopt;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC and carries a second of 60 over, so "2016-12-31T23:59:60Z"
    // gives 1483228800, the start of 2017.
    const std::time_t seconds = timegm(&fields);
    // Also covers -1, the value timegm returns on failure. Times before 1970 are accepted only as
    // decimal seconds.
    if (seconds < 0) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
  }
  // The sign is taken off only for the digit check, which refuses "-" and "--5". The number itself
  // is read from the whole text, so "-5" keeps its sign, and a value beyond the signed 64-bit
  // range fails there.
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (!parseManifestDigits<std::uint64_t>(digits)) return std::nullopt;
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

// Where each known column stands in this file's header, as positions into a split row.
struct ManifestColumns {
  std::array<std::size_t, kRequiredColumns> required{};
  std::size_t geometryRevision = kNoColumn;
  std::size_t fieldsNeeded = 0;  // one past the rightmost column read
};

// The columns by the first occurrence of each name; none when a required one is missing.
std::optional<ManifestColumns> findManifestColumns(const std::vector<std::string>& names) {
  ManifestColumns columns;
  columns.required.fill(kNoColumn);
  for (std::size_t index = 0; index < names.size(); ++index) {
    for (std::size_t column = 0; column < kRequiredColumns; ++column) {
      // Only an unset position is filled, so the first of two equal names wins.
      if (columns.required[column] == kNoColumn && names[index] == kRequiredNames[column])
        columns.required[column] = index;
    }
    if (columns.geometryRevision == kNoColumn && names[index] == kGeometryRevisionName)
      columns.geometryRevision = index;
  }
  for (const std::size_t index : columns.required) {
    if (index == kNoColumn) return std::nullopt;
    // For the header this program writes, geometry_revision is at position 11 and 12 fields are
    // needed; without that column 11 are enough.
    columns.fieldsNeeded = std::max(columns.fieldsNeeded, index + 1);
  }
  if (columns.geometryRevision != kNoColumn)
    columns.fieldsNeeded = std::max(columns.fieldsNeeded, columns.geometryRevision + 1);
  return columns;
}

// The row's record when every field parses and the row is valid.
std::optional<ReviewCaptureRecord> parseManifestRow(const std::vector<std::string>& fields,
                                                    const ManifestColumns& columns) {
  // Static, because the lambdas hand out references to it.
  static const std::string kEmpty;
  const auto field = [&fields](std::size_t index) -> const std::string& {
    // A row cut short reads as if its remaining fields were empty. That rejects it when a number
    // or the image is absent, whereas an empty drawing name is accepted.
    return index < fields.size() ? fields[index] : kEmpty;
  };
  const auto column = [&](ManifestColumn c) -> const std::string& {
    return field(columns.required[c]);
  };
  ReviewCaptureRecord record;
  const auto captureId = parseManifestDigits<std::uint64_t>(column(kCaptureId));
  const auto utcTime = parseManifestTime(column(kUtcTime));
  const auto entityId = parseManifestDigits<std::uint64_t>(column(kEntityId));
  const auto minX = parseDoubleKeepingUnderflow(column(kMinX));
  const auto minY = parseDoubleKeepingUnderflow(column(kMinY));
  const auto maxX = parseDoubleKeepingUnderflow(column(kMaxX));
  const auto maxY = parseDoubleKeepingUnderflow(column(kMaxY));
  const auto width = parseManifestDigits<std::uint32_t>(column(kWidthPx));
  const auto height = parseManifestDigits<std::uint32_t>(column(kHeightPx));
  // Zero ids, a box whose maximum lies below its minimum and an empty image all reject the row. A
  // box with equal minimum and maximum passes.
  if (!captureId || *captureId == 0 || !utcTime || !entityId || *entityId == 0 || !minX || !minY ||
      !maxX || !maxY || !width || !height || *maxX < *minX || *maxY < *minY ||
      column(kImage).empty())
    return std::nullopt;
  // An absent or empty revision leaves the record's 0, but one that is present and not a number
  // rejects the whole row.
  if (columns.geometryRevision != kNoColumn && !field(columns.geometryRevision).empty()) {
    const auto revision = parseManifestDigits<std::uint64_t>(field(columns.geometryRevision));
    if (!revision) return std::nullopt;
    record.geometry_revision = *revision;
  }
  record.capture_id = *captureId;
  record.utc_time = *utcTime;
  record.entity_id = *entityId;
  record.min_x = *minX;
  record.min_y = *minY;
  record.max_x = *maxX;
  record.max_y = *maxY;
  record.width_px = *width;
  record.height_px = *height;
  record.source_drawing = column(kSourceDrawing);
  record.image = column(kImage);
  return record;
}

// In a file with CRLF line ends the CR would otherwise stick to the last field, and a header
// ending in "image" would not match its name.
std::string_view withoutTrailingCr(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Seventeen significant digits are enough to get the identical double back on reading: 0.1 is
// written as 0.10000000000000001. The longest such text, 24 characters, fits the buffer.
void appendCoordinate(std::string& out, double value) {
  char digits[32];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
  out.append(digits, error == std::errc() ? end : digits);
}

}  // namespace

ReviewManifest parseReviewManifest(std::string_view bytes) {
  ReviewManifest manifest;
  LfLines lines(bytes);
  const std::optional<std::string_view> header = lines.next();
  if (!header) return manifest;
  std::vector<std::string> fields;
  splitCsvLine(withoutTrailingCr(*header), kMaxReviewManifestColumns, fields);
  const std::optional<ManifestColumns> columns = findManifestColumns(fields);
  if (!columns) {
    // Without usable columns no row can be judged, so the whole file counts as one invalid row
    // however many lines follow.
    manifest.invalidRows = 1;
    return manifest;
  }
  manifest.hasGeometryRevision = columns->geometryRevision != kNoColumn;
  std::unordered_set<std::uint64_t> seenIds;
  while (const std::optional<std::string_view> line = lines.next()) {
    const std::string_view row = withoutTrailingCr(*line);
    if (row.empty()) continue;
    // Overwrites the header names in the same vector, which is fine because the columns hold
    // positions and not references to those names.
    splitCsvLine(row, columns->fieldsNeeded, fields);
    std::optional<ReviewCaptureRecord> record = parseManifestRow(fields, *columns);
    if (!record) {
      ++manifest.invalidRows;
      continue;
    }
    // Ids are noted only for valid rows, so a rejected row does not make a later one a duplicate.
    // Three valid rows with id 5 count as two duplicates, and all three stay in the records.
    if (!seenIds.insert(record->capture_id).second) ++manifest.duplicateIds;
    manifest.records.push_back(std::move(*record));
  }
  return manifest;
}

ReviewManifest readReviewManifest(const std::filesystem::path& manifestPath) {
  std::string bytes;
  const platform::BoundedReadResult read = platform::readRegularFile(
      manifestPath, kMaxReviewManifestBytes, &bytes, platform::FollowLinks::kNo);
  if (read == platform::BoundedReadResult::kTooLarge) {
    ReviewManifest tooLarge;
    // The count of 1 lets a caller tell an oversized manifest from an absent one, which gives an
    // empty result with no invalid rows.
    tooLarge.invalidRows = 1;
    return tooLarge;
  }
  if (read != platform::BoundedReadResult::kRead) return {};
  return parseReviewManifest(bytes);
}

std::string formatReviewManifestRow(const ReviewCaptureRecord& record, bool withGeometryRevision) {
  std::string row;
  // The 160 is only an estimate that saves reallocations; a longer row still grows as needed.
  row.reserve(160 + record.source_drawing.size() + record.image.size());
  row += std::to_string(record.capture_id);
  row += ',';
  row += csvField(formatUtcTimestamp(record.utc_time));
  row += ',';
  row += csvField(record.source_drawing);
  row += ',';
  row += std::to_string(record.entity_id);
  // The order of this list must match min_x, min_y, max_x, max_y in kReviewManifestHeader, since a
  // row carries no names of its own.
  for (const double value : {record.min_x, record.min_y, record.max_x, record.max_y}) {
    row += ',';
    appendCoordinate(row, value);
  }
  row += ',';
  row += std::to_string(record.width_px);
  row += ',';
  row += std::to_string(record.height_px);
  row += ',';
  row += csvField(record.image);
  // The flag has to agree with the header of the file that the row goes into. With it, a row reads
  // like 1,1970-01-01T00:00:00Z,a.dwg,7,0,0,2.5,1,640,480,x.png,3 and without it the final ",3" is
  // left out.
  if (withGeometryRevision) {
    row += ',';
    row += std::to_string(record.geometry_revision);
  }
  row += '\n';
  return row;
}

}  // namespace kv
