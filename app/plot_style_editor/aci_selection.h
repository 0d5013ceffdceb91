// Lists of ACI numbers typed as "1-7,10,25-30", and the copy of one entry's style onto such a
// list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plot/plot_styles/plot_style_table.h"

namespace kv {

inline constexpr std::string_view kAciSelectionEmpty = "Enter ACI numbers, e.g. 1-7,10,25-30.";
inline constexpr std::string_view kAciOutOfRange = "ACI must be an integer from 1 to 255.";
inline constexpr std::string_view kAciRangeReversed =
    "Invalid ACI range: start must be <= end (1..255).";
inline constexpr std::string_view kAciTrailingComma = "Trailing comma in ACI selection.";
inline constexpr std::string_view kAciMissingComma = "Separate ACI ranges with commas.";
inline constexpr std::string_view kAciSourceOutOfRange = "Source ACI must be 1..255.";

// Comma-separated numbers and ranges of 1..255, blanks and tabs allowed around every part. On
// success the list holds each selected ACI once, in the order of first mention, and the error
// is cleared; on failure the list is untouched and the error names the first fault.
bool parseAciSelection(std::string_view text, std::vector<std::uint8_t>& acis,
                       std::string* error = nullptr);

// Copies the source ACI's whole entry onto the entry of every selected ACI (its own included).
// Nothing changes when the source is 0 or the selection is refused.
bool copyStyleToAciRange(PlotStyleEntries& entries, std::uint8_t sourceAci,
                         std::string_view selection, std::string* error = nullptr);

}  // namespace kv
