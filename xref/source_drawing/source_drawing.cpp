/*
 * Loads a drawing into a target document, choosing the reader by the lower-cased file extension.
 * DWG and DXF files fill a validation report during import, and the load is refused when that
 * report shows lost references. DWG import goes through a function supplied by the caller.
 */
#include "xref/source_drawing/source_drawing.h"

#include <string>
#include <utility>

#include "document_io/native/native_file.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "text/ascii_text.h"

namespace kv {
namespace {

// Cycles are cut by design and leave the drawing complete; every other lost reference makes a
// copy of the drawing show less than the original.
bool referenceGraphIncomplete(const DwgValidationReport& report) {
  return report.xrefsMissing != 0 || report.xrefsLoadFailed != 0 || report.xrefsAmbiguous != 0 ||
         report.xrefTraversalBudgetStops != 0;
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool loadSourceDrawing(const std::filesystem::path& path, Document& target, std::string* error,
                       DwgSourceImporter importDwg) {
  const std::string extension = toLowerAscii(path.extension().string());
  // This format returns the reader's result directly and does not pass the reference check below.
  if (extension == ".kvbin") return openKvbinFile(target, path, error);
  const bool dwg = extension == ".dwg";
  // Any other extension fails without setting an error text.
  if (!dwg && extension != ".dxf") return false;

  DwgImportOptions options;
  options.snapshotOriginal = false;
  DwgValidationReport report;
  if (dwg) {
    if (!importDwg(target, path, options, &report, error)) return false;
  } else if (!importCanonicalDxf(target, path, options, path.parent_path(), &report, error)) {
    return false;
  }
  // The target has already been filled when this check fails, so the caller must not use its
  // content after false.
  if (referenceGraphIncomplete(report)) {
    setError(error, "Incomplete XREF graph in source drawing");
    return false;
  }
  return true;
}

}  // namespace kv
