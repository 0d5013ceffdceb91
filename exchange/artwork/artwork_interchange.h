// The artwork interchange file "KVART001": what the PDF/AI converter hands to the drawing.
// Little-endian records of paths, filled regions, texts and curves, each on a named artwork
// layer, read all-or-nothing into a drawing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class Document;

struct ArtworkImportReport {
  std::uint64_t objectsImported = 0;
  std::uint64_t curvePrototypes = 0;
  // The converter's remarks on what it left out or simplified, in file order.
  std::vector<std::string> notes;
};

// Limits of the format; sizes are checked against them before anything is allocated.
inline constexpr std::uint64_t kMinArtworkFileBytes = 16;
inline constexpr std::uint64_t kMaxArtworkFileBytes = 128ull << 20;
inline constexpr std::uint32_t kMaxArtworkRecords = 200000;
inline constexpr std::uint32_t kMaxArtworkNotes = 100;
inline constexpr std::uint64_t kMaxArtworkPoints = 2000000;

// Adds the file's records to the drawing on new "Import/<layer>" layers and selects exactly
// them. False with the reason in *error (when given), the drawing and the report untouched; no
// exception escapes.
bool readArtworkInterchange(Document& document, const std::filesystem::path& path,
                            ArtworkImportReport* report, std::string* error);

// The same over an opened file of `size` bytes whose last path component is `fileName` (it
// names the curve prototypes' source).
bool readArtworkInterchange(Document& document, std::istream& stream, std::uint64_t size,
                            std::string_view fileName, ArtworkImportReport* report,
                            std::string* error);

}  // namespace kv
