// LAYERIMPORT's worker: the source is read whole into a scratch drawing by the importer of its
// kind, and only its layer table is kept.
#include "app/shell/layer_import.h"

#include "core/path/cad_drawing_extension.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"

namespace kv {

bool importLayersFromDrawing(Document& target, const std::filesystem::path& source,
                             LayerMergeMode mode, LayerMergeCounts* counts, std::string* reason) {
  const int kind = isCadDrawingExtension(source);
  if (kind == kCadDrawingNone) {
    if (reason) *reason = kLayerImportNeedsCadFile;
    return false;
  }
  Document scratch;
  const DwgImportOptions options;
  DwgValidationReport report;
  std::string readError;
  const bool read =
      kind == kCadDrawingDwg
          ? DwgImport::importFile(scratch, source, options, &report, &readError)
          : importCanonicalDxf(scratch, source, options, source.parent_path(), &report, &readError);
  if (!read) {
    if (reason) *reason = readError;
    return false;
  }
  return mergeImportedLayers(target.layers, scratch.layers.records(), mode, counts, reason);
}

}  // namespace kv
