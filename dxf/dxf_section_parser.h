// Parsing a DXF file's sections into a ParsedDxf.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

struct DxfRecordView;
struct ParsedDxf;

// Loads the file and fills parsed (default-constructed by the caller) with the HEADER variables,
// the LAYER, STYLE, DIMSTYLE and BLOCK_RECORD tables, the BLOCKs, the ENTITIES and the LAYOUT
// objects, each container cut into runs with its property columns; lengths are converted to
// millimetres by $INSUNITS as they are read.
// False, with parsed untouched and the reason in error, when loading fails, a coordinate is not
// finite or a container outgrows the compact property index. Large files are split into group
// pairs on up to workers threads (0: the hardware thread count).
bool parseDxfSections(const std::filesystem::path& path, ParsedDxf& parsed,
                      std::string* error = nullptr, std::uint32_t workers = 0);

// The end of the warning a parse leaves for a file that stops early (ParsedDxf::truncationWarning).
inline constexpr std::string_view kDxfTruncationNote = "; the file may be truncated";

// True for such a warning, among the others an import report holds.
bool isDxfTruncationWarning(std::string_view warning);

// A length of a DIMSTYLE record: the first group of the code ("0" when missing, 0 when no number)
// in millimetres by the $INSUNITS parsed so far. Not clamped: callers decide what they keep.
double dimStyleLengthMm(const DxfRecordView& record, const ParsedDxf& parsed, std::int32_t code);

}  // namespace kv
