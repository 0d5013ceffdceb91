// Drawings as flat SVG files in millimetres: one element per visible entity of the flattened
// drawing, coloured by its stroke or fill, y negated, with the drawing's lower-left corner kept
// in the root so that the import puts the geometry back at its coordinates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kv {

class Document;

// Option bits: the low byte keeps entities on layers that are on, the high byte those on
// layers that also plot and are not frozen. The commands pass both.
inline constexpr std::uint16_t kSvgExportVisibleOnly = 0x0001;
inline constexpr std::uint16_t kSvgExportPlottableOnly = 0x0100;

// "#RRGGBB" in upper-case hexadecimal.
std::string formatSvgColor(std::uint32_t rgb);

// Writes the file through a staged sibling that replaces the target only once complete and
// flushed; the drawing is not changed (an imported DWG is exported from a promoted copy). On
// failure false with the reason in *error (when given) and the target as it was; no exception
// escapes.
bool exportSvgFile(const Document& document, const std::filesystem::path& target,
                   std::uint16_t options, std::string* error);

}  // namespace kv
