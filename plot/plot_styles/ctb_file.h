// Colour-dependent plot-style files (CTB): a fixed header and a zlib-compressed text body of
// the lineweight table and one entry per ACI.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "plot/plot_styles/plot_style_table.h"

namespace kv {

// Fills the table from a CTB file. On failure the table is untouched and reason receives one of
// "cannot open CTB", "not a regular file: <path>", "CTB is too large", "CTB is too small",
// "unsupported CTB header", "invalid CTB uncompressed size" or "zlib CTB decompression failed".
bool readCtbFile(PlotStyleTable& table, const std::filesystem::path& path,
                 std::string* reason = nullptr);

// Writes entries 1 to 255 as a CTB file, staged beside the destination and moved into place,
// so a refused or failed write leaves an earlier file as it was.
bool writeCtbFile(const PlotStyleTable& table, const std::filesystem::path& path,
                  std::string* reason = nullptr);

// The text without leading and trailing space, tab, LF, VT, FF and CR.
std::string trimWhitespace(std::string_view text);

// The value of a "key=value" body line: after the first "=", trimmed, one leading double quote
// dropped, cut before a " (" remark, trimmed again; empty without "=".
std::string ctbValueText(std::string_view line);

// The decimal integer at the start of the text (leading white space and a sign allowed), or the
// fallback when there are no digits or the value does not fit in 64 bits.
std::int64_t parseIntegerOr(std::string_view text, std::int64_t fallback);

// The real number at the start of the text as the C locale's strtod reads it, or the fallback.
double parseRealOr(std::string_view text, double fallback);

}  // namespace kv
