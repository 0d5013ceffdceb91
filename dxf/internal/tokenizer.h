// The DXF file as bytes and as group pairs: the file-size limit, line splitting, group codes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_group.h"
#include "platform/fs/large_file_read.h"

namespace kv::dxf_internal {

// The whole file is held in memory with its pairs and records (about three times its size);
// beyond this size a file is refused rather than exhausting memory.
inline constexpr std::uint64_t kMaxDxfFileBytes = std::uint64_t{2} << 30;

// Reads the whole file, a large one in pieces on up to readers threads (0: the usable processor
// count). Throws "cannot open canonical DXF", "not a regular file: <path>" for a folder, a device
// or a pipe, or, for a file above the limit, "canonical DXF exceeds the 2 GiB file size limit".
platform::FileBytes readDxfFileBytes(const std::filesystem::path& path, std::uint32_t readers);

// The value kept of a group's value line (or of a binary file's string): the text of codes 1, 3
// and 1000 keeps its blanks and loses only a CR before the line feed; every other value is
// trimmed as trimDxfLine does.
std::string_view dxfGroupValueText(std::int32_t code, std::string_view line);

// Appends the group pairs of the ASCII text to out, values as read (no code-page conversion) and
// borrowed from data, which must outlive them. The text ends with its last "0" / "EOF" pair;
// without one, a blank last line after whole pairs is no code line. Large texts are split into
// runs of whole pairs tokenized on up to workers threads (0: the hardware thread count). Throws,
// as a reading from the start would, "invalid DXF group code near line N" for the first such
// line, else "truncated DXF value line", else "empty DXF".
void tokenizeDxfPairs(std::string_view data, std::vector<DxfGroup>& out, std::uint32_t workers = 0);

}  // namespace kv::dxf_internal
