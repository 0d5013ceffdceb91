// Reading and validating a standalone sfnt font file (TrueType or CFF OpenType) into a PDF
// font slot: table directory, metrics, embedding licence and the Unicode cmap subtable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kv {

struct PdfEmbeddedFont;

// Font files accepted, in bytes: smaller cannot hold the required tables, larger is not a font
// a drawing needs and would be embedded whole in every PDF.
inline constexpr std::uint64_t kMinSfntFontBytes = 1024;
inline constexpr std::uint64_t kMaxSfntFontBytes = 50'331'648;
// Tables a font may list; real fonts carry about thirty.
inline constexpr std::uint16_t kMaxSfntTables = 96;
// Encoding records a cmap may list.
inline constexpr std::uint16_t kMaxCmapEncodingRecords = 256;

struct SfntTable {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Table records by tag (four bytes, big-endian); a repeated tag keeps the later record.
using SfntTableDirectory = std::map<std::uint32_t, SfntTable>;

// The table with the tag, when present and at least minimumLength bytes long.
std::optional<SfntTable> findSfntTable(const SfntTableDirectory& tables, const char tag[5],
                                       std::uint32_t minimumLength);

// Reads and validates the file into the slot and clears its registry. On failure the error
// receives path + ": " + reason, the slot's bytes are emptied and isCff cleared.
bool parseSfntFont(PdfEmbeddedFont& font, const std::filesystem::path& path,
                   std::string* error = nullptr);

}  // namespace kv
