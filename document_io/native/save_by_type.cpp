// Saving a document by the target's extension: ".kvbin" natively, ".dxf" and ".dwg" exported
// through a verified staging file.
#include <string>

#include "core/io/cad_output.h"
#include "document/document.h"
#include "document_io/native/cad_export_staging.h"
#include "dwg/materialize/dwg_export.h"

namespace kv {

// The extension alone picks the route. No adopt target is passed to saveKvbinFile, so a document
// with lazy content stays lazy after this save, unlike after saveNativeFile.
bool Document::saveAsCadFile(const std::filesystem::path& path, std::string* reason) const {
  const CadSaveFormat format = cadSaveFormatFromExtension(path);
  switch (format) {
    case CadSaveFormat::kNative:
      return saveKvbinFile(path, reason);
    case CadSaveFormat::kDxf:
      // The lambda may hold a bare this, since the writer runs before exportThroughStagingFile
      // returns.
      return exportThroughStagingFile(
          path, format,
          [this](const std::filesystem::path& staged, std::string* failure) {
            return exportDxf(staged, failure);
          },
          reason);
    case CadSaveFormat::kDwg:
      return exportThroughStagingFile(
          path, format,
          [this](const std::filesystem::path& staged, std::string* failure) {
            return exportDwg(*this, staged, failure);
          },
          reason);
    case CadSaveFormat::kUnsupported:
      break;
  }
  // Reached just for an unsupported extension; no file has been touched by then.
  if (reason) *reason = "Supported save formats: .kvbin / .dxf / .dwg";
  return false;
}

}  // namespace kv
