// The one entry that turns a ".dwg" file into a document: the native road through the bridge,
// the staging file and the semantic store; the recovery road through dwgread and the DXF import
// when the bridge fails; the compatibility road when there is no bridge.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/geometry/aabb2.h"
#include "dwg/convert/dwg_backend.h"

namespace kv {

class Document;
struct DwgImportOptions;
struct DwgValidationReport;

// Backend codes of the report beyond the converters selectDwgBackend finds.
inline constexpr std::uint8_t kDwgBackendCoreConsole = 2;
inline constexpr std::uint8_t kDwgBackendDwg2dxf = 4;

class DwgImport {
 public:
  // Imports into a new document that replaces target only on success. report (when given)
  // receives this import's report on every return; error receives the reason on failure (it is
  // cleared on success by the two DXF roads). A source that is there but no regular file (a
  // folder, a device, a pipe) fails at once with "not a regular file: <path>". Never throws: a
  // thrown error fails the import with its text.
  static bool importFile(Document& target, const std::filesystem::path& source,
                         const DwgImportOptions& options, DwgValidationReport* report = nullptr,
                         std::string* error = nullptr);
};

// The canonical DXF import with the file's folder as the base of relative references.
bool importDxfFile(Document& target, const std::filesystem::path& dxf,
                   const DwgImportOptions& options, DwgValidationReport* report = nullptr,
                   std::string* error = nullptr);

// The report's name of a backend code.
const char* dwgBackendName(std::uint8_t code);
// 1 "full", 2 "streamed", anything else "disabled".
const char* gpuSceneModeName(std::uint8_t mode);
// The larger of width and height; 0 for a box whose maximum lies below its minimum.
double aabbLargerSide(const Aabb2& box);

}  // namespace kv
