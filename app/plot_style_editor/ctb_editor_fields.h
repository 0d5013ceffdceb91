// The plot-style editor's fields as text: an entry shown in them, and their validation and commit
// back into an entry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plot/plot_styles/plot_style_table.h"

namespace kv {

inline constexpr std::string_view kCtbRgbRefused =
    "Plot RGB must have exactly six hexadecimal digits.";
inline constexpr std::string_view kCtbLineweightRefused =
    "Lineweight must be between 0.0000 and 10.0000 mm.";
inline constexpr std::string_view kCtbScreeningRefused = "Screening must be 0-100%.";
inline constexpr std::string_view kCtbCodeRefused =
    "Advanced CTB codes must fit in the signed 16-bit range.";

inline constexpr double kCtbMaxLineweightMm = 10.0;
// Texts longer than this are cut when read from a field.
inline constexpr std::size_t kCtbFieldTextLimit = 255;

// The texts of the page fields and the states of the three toggles.
struct CtbEntryFields {
  std::string rgb;                   // six hexadecimal digits
  std::string lineweight;            // millimetres
  std::string screening;             // percent
  std::array<std::string, 4> codes;  // linetype, end, join and fill codes
  bool useObjectColor = true;
  bool grayscale = false;
  bool dithering = true;
};

// The fields showing an entry: "%06X", "%.4f" and decimal integers.
CtbEntryFields ctbFieldsFromEntry(const PlotStyleEntry& entry);

// Checks the fields in order (RGB, lineweight, screening, the four codes); on the first fault
// its message and false, the entry untouched; else every field and toggle written into the entry
// (the RGB value also when the entry uses the object colour).
bool commitCtbFields(const CtbEntryFields& fields, PlotStyleEntry& entry, std::string* error);

// The whole non-empty text as one decimal integer (an optional sign, then digits) within
// minimum..maximum; empty otherwise.
std::optional<std::int32_t> parseIntInRange(std::string_view text, std::int32_t minimum,
                                            std::int32_t maximum);

// Exactly six hexadecimal digits, nothing else.
std::optional<std::uint32_t> parseRgbHex6(std::string_view text);

// "RRGGBB" of the low 24 bits, capitals.
std::string formatRgbHex6(std::uint32_t rgb);

}  // namespace kv
