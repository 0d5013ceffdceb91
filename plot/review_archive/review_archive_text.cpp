/*
 * Turns the values of a review archive into text and back. Two number helpers carry the time
 * stamps: utcFields breaks seconds down into UTC fields and appendPadded writes each field with
 * leading zeros, for both the compact stamp of image names and the dashed form of
 * formatUtcTimestamp. csvField and splitCsvLine are the two directions of the same quoting rule,
 * and captureIdFromFileName finds the id that reviewCaptureImageName puts after its marker. No
 * state is kept between calls, so they can be made in any order.
 */
#include "plot/review_archive/review_archive_text.h"

#include <charconv>
#include <ctime>

#include "core/text/ascii_upper.h"

namespace kv {
namespace {

// 9999-12-31T23:59:59Z: the last time whose year has four digits.
constexpr std::int64_t kLastFourDigitYearTime = 253402300799;

// The broken-down UTC time; false when the year does not fit the C library's range.
bool utcFields(std::int64_t seconds, std::tm& fields) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  return gmtime_r(&time, &fields) != nullptr;
}

// Writes the value in decimal, filled with zeros on the left up to width: 7 with width 2 gives
// "07". A longer number is written in full, never cut.
void appendPadded(std::string& out, long long value, int width) {
  // A 64-bit value takes at most 20 characters with its sign, so to_chars has room here; it writes
  // no terminator, hence the use of end.
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  const auto length = static_cast<int>(end - digits);
  if (error == std::errc() && length < width)
    out.append(static_cast<std::size_t>(width - length), '0');
  out.append(digits, end);
}

// "YYYYMMDD_HHMMSS" of the image names, or the decimal seconds for a time the C library cannot
// break down.
std::string compactUtcStamp(std::int64_t seconds) {
  std::tm fields{};
  if (!utcFields(seconds, fields)) return std::to_string(seconds);
  std::string out;
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted. The LL keeps the sum out of
  // int, which a year near the int limit would overflow. Time 0 gives "19700101_000000".
  appendPadded(out, fields.tm_year + 1900LL, 4);
  appendPadded(out, fields.tm_mon + 1, 2);
  appendPadded(out, fields.tm_mday, 2);
  out += '_';
  appendPadded(out, fields.tm_hour, 2);
  appendPadded(out, fields.tm_min, 2);
  appendPadded(out, fields.tm_sec, 2);
  return out;
}

}  // namespace

std::string csvField(std::string_view value) {
  // Only these four characters force quotes. As an example, a,"b" becomes "a,""b""" with the outer
  // pair added and each inner quote doubled.
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::vector<std::string> splitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  // A line of n bytes has at most n commas and so n + 1 fields, which means this limit never cuts
  // anything off.
  splitCsvLine(line, line.size() + 1, fields);
  return fields;
}

void splitCsvLine(std::string_view line, std::size_t maxFields, std::vector<std::string>& fields) {
  std::size_t count = 0;
  // The next field, reusing the string a previous line left in its place.
  const auto nextField = [&fields, &count]() -> std::string& {
    // Growing the vector can move its strings, so a reference from an earlier call must not be
    // used afterwards; the loop replaces its pointer with each new field. The line must not view a
    // string of this vector, because that string is cleared here.
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  if (maxFields == 0) {
    fields.clear();
    return;
  }
  std::string* field = &nextField();
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        *field += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        *field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    // A quote opens a quoted stretch only while the field is still empty, so 5"x keeps its quote.
    // The input "a""b",c gives the fields a"b and c.
    if (c == '"' && field->empty()) {
      quoted = true;
    } else if (c == ',') {
      // The comma after the last wanted field ends the work; that field is already complete.
      if (count == maxFields) break;
      field = &nextField();
    } else {
      *field += c;
    }
  }
  // Drops the strings left over from an earlier line that had more fields.
  fields.resize(count);
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input byte is looked at once, so the "&" of an escape just written is not escaped again.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string formatUtcTimestamp(std::int64_t seconds) {
  std::tm fields{};
  // Outside four-digit years the separators would leave the fixed positions where the manifest
  // parser looks for them. Time 0 gives "1970-01-01T00:00:00Z", while -1 gives "-1".
  if (seconds < 0 || seconds > kLastFourDigitYearTime || !utcFields(seconds, fields))
    return std::to_string(seconds);
  std::string out;
  appendPadded(out, fields.tm_year + 1900LL, 4);
  out += '-';
  appendPadded(out, fields.tm_mon + 1, 2);
  out += '-';
  appendPadded(out, fields.tm_mday, 2);
  out += 'T';
  appendPadded(out, fields.tm_hour, 2);
  out += ':';
  appendPadded(out, fields.tm_min, 2);
  out += ':';
  appendPadded(out, fields.tm_sec, 2);
  out += 'Z';
  return out;
}

std::string reviewCaptureImageName(std::uint64_t captureId, std::uint64_t entityId,
                                   std::int64_t utcTime) {
  // Capture 42 of entity 7 at time 0 is named "rev_19700101_000000_cap000042_entity7.png".
  std::string name = "rev_" + compactUtcStamp(utcTime) + "_cap";
  const std::string id = std::to_string(captureId);
  // The test keeps the unsigned subtraction from wrapping for ids of more than six digits, which
  // are written in full.
  if (id.size() < 6) name.append(6 - id.size(), '0');
  name += id;
  name += "_entity";
  name += std::to_string(entityId);
  name += ".png";
  return name;
}

std::uint64_t captureIdFromFileName(std::string_view name) {
  if (name.size() <= 3) return 0;
  const std::size_t marker = name.find("_cap");
  if (marker == std::string_view::npos) return 0;
  const std::string_view rest = name.substr(marker + 4);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
    ++digits;
  if (digits == 0) return 0;
  std::uint64_t id = 0;
  // Leading zeros do not matter: "000042" gives 42. A result of 0 means no usable id, which works
  // because capture ids are never 0.
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, id);
  return error == std::errc() ? id : 0;
}

bool isReviewImageFile(const std::filesystem::path& path) {
  // A name that is nothing but ".png" has no extension for std::filesystem, so it does not count
  // as an image.
  const std::string extension = asciiUpperCopy(path.extension().string());
  return extension == ".PNG" || extension == ".WEBP" || extension == ".JPG" || extension == ".JPEG";
}

}  // namespace kv
