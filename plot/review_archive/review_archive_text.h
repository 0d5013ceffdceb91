// The texts of a review archive: CSV fields, HTML escapes, UTC time stamps and the names of
// capture images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The value as one CSV field: between double quotes, each inner quote doubled, when it holds a
// comma, a double quote, a CR or an LF; unchanged otherwise.
std::string csvField(std::string_view value);

// The fields of one CSV line. A double quote that starts a field opens a quoted stretch, in
// which "" is a quote and a single quote closes; any other quote is an ordinary character. A
// stretch never closed runs to the end of the line; every line gives at least one field.
std::vector<std::string> splitCsvLine(std::string_view line);

// The same into fields (its strings reused), keeping at most maxFields fields and ignoring the
// rest of the line, so that a reader's work stays bounded by the columns it knows.
void splitCsvLine(std::string_view line, std::size_t maxFields, std::vector<std::string>& fields);

// "&", "<", ">", '"' and "'" as "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;"; every other byte
// unchanged.
std::string htmlEscape(std::string_view text);

// The time as "YYYY-MM-DDTHH:MM:SSZ" in UTC. A time before 1970 or after 9999 is written as its
// decimal seconds, the other form the manifest reads, so that every row reads back.
std::string formatUtcTimestamp(std::int64_t seconds);

// "rev_" + "YYYYMMDD_HHMMSS" (UTC) + "_cap" + the id zero-filled to six digits + "_entity" +
// the entity id + ".png".
std::string reviewCaptureImageName(std::uint64_t captureId, std::uint64_t entityId,
                                   std::int64_t utcTime);

// The digits right after the first "_cap" of the name; 0 for a name of three characters or
// fewer, without "_cap", without a digit after it, or whose digits overflow 64 bits.
std::uint64_t captureIdFromFileName(std::string_view name);

// Whether the name's extension, A-Z lower-cased, is ".png", ".webp", ".jpg" or ".jpeg". The
// listing of an archive pairs it with the entry's type: only regular files are images.
bool isReviewImageFile(const std::filesystem::path& path);

}  // namespace kv
