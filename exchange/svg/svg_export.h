// Drawings as SVG files in millimetres: one element per visible entity, coloured by its stroke or
// fill, y negated, with the drawing's lower-left corner kept in the root so that the import puts
// the geometry back at its coordinates. A block's content is written once for every way its
// inserts show it, as a group in <defs> that each insert places with <use>.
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

// The largest file the export writes: a few kilobytes of nested blocks can stand for gigabytes of
// geometry, and a viewer would not open such a file anyway.
inline constexpr std::uint64_t kMaxSvgExportBytes = std::uint64_t{1} << 30;

// "#RRGGBB" in upper-case hexadecimal.
std::string formatSvgColor(std::uint32_t rgb);

// Writes the file through a staged sibling that replaces the target only once complete and
// flushed; the drawing is not changed (an imported DWG is exported from a promoted copy). A file
// that would take more than maxBytes is refused before anything is written. On failure false
// with the reason in *error (when given) and the target as it was; no exception escapes.
bool exportSvgFile(const Document& document, const std::filesystem::path& target,
                   std::uint16_t options, std::string* error,
                   std::uint64_t maxBytes = kMaxSvgExportBytes);

}  // namespace kv
