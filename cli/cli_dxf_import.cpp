#include "cli/cli_dxf_import.h"

#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"

namespace kv {

bool importDxfIntoDocument(Document& target, const std::filesystem::path& path,
                           DwgValidationReport& report, std::string* error) {
  // No validation runs after a console import, and no JSON report is written.
  DwgImportOptions options;
  options.dwgValidationFollows = false;
  options.reservedFlag2 = 0;
  const bool imported = importDxfFile(target, path, options, &report, error);
  report.backend = kCanonicalDxfBackendName;
  return imported;
}

}  // namespace kv
