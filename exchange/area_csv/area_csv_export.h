// The area report as a CSV file: one row per closed region with its area in mm² and m²
// (drawing units taken as millimetres), published over the destination in one move.
#pragma once

#include <string>
#include <string_view>

#include "exchange/area_csv/area_regions.h"

namespace kv {

// Drawing units are taken as millimetres.
inline constexpr double kSquareMillimetresPerSquareMetre = 1000000.0;

// The file's text: the header line, then one line per region in the report's order, every line
// ending with a line feed.
std::string formatAreaCsv(const AreaReport& report);

// Runs the analysis and writes the CSV. Either the complete new file stands at the destination
// or the previous one is untouched, and no staged file is left. False with one of the report's
// messages in *error.
bool exportAreaCsv(Document& document, std::string_view destination, AreaReport* report,
                   std::string* error, const AreaCsvOptions& options);

}  // namespace kv
