// What the DWG import takes from the canonical DXF import and its reference resolution, reached
// through replaceable functions so the import can be run with stand-ins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "xref/xref_staging_cache.h"

namespace kv {

class Document;
struct DwgImportOptions;
struct DwgStagingDocument;
struct DwgValidationReport;
struct XrefTree;

struct DwgImportSeam {
  // The backend code for the converters present: 1 bridge, 3 dwgread, 0 none.
  std::function<std::uint8_t()> selectBackend;
  // Fills document and report from the DXF file; false with the reason in error.
  std::function<bool(Document& document, const std::filesystem::path& dxf,
                     const DwgImportOptions& options, const std::filesystem::path& baseFolder,
                     DwgValidationReport* report, std::string* error)>
      importCanonicalDxf;
  // Discovers, stages and records the drawing's references; false with the reason in error.
  std::function<bool(DwgStagingDocument& staging, const std::filesystem::path& source,
                     const DwgImportOptions& options, XrefTree& tree, DwgValidationReport& report,
                     XrefStagingCache* cache, std::string* error)>
      resolveNativeXrefGraph;
  // Appends the reference status line to the report's checks.
  std::function<void(DwgValidationReport& report)> addXrefStatusSummary;
};

// The real functions: the converter probe, the canonical DXF import, the reference resolution of
// native imports and the report's reference line.
DwgImportSeam defaultDwgImportSeam();

// The process-wide functions, the real ones unless a caller replaced them before an import.
DwgImportSeam& dwgImportSeam();

}  // namespace kv
