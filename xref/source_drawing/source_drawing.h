// Loading a drawing file of any kind the program reads (native, DWG, DXF) into a document, for
// callers that need the drawing complete with its references.
#pragma once

#include <filesystem>
#include <string>

#include "dwg/import/dwg_import.h"

namespace kv {

class Document;
struct DwgImportOptions;
struct DwgValidationReport;

// The DWG import driver the DWG road runs: (target, source, options, report, error) -> bool,
// replacing target only on success.
using DwgSourceImporter = bool (*)(Document&, const std::filesystem::path&, const DwgImportOptions&,
                                   DwgValidationReport*, std::string*);

// Reads the file chosen by its extension (ASCII letters compared without case): ".kvbin" as a
// native drawing, ".dwg" through importDwg, ".dxf" with its own folder as the base of its
// references; both imports run with default options and without a snapshot of the source. A
// DWG or DXF drawing whose references are missing, failed, ambiguous or cut by a traversal
// budget is refused with "Incomplete XREF graph in source drawing". Failures leave the reader's
// reason in error (may be null); any other extension fails and leaves error as it was.
bool loadSourceDrawing(const std::filesystem::path& path, Document& target,
                       std::string* error = nullptr,
                       DwgSourceImporter importDwg = &DwgImport::importFile);

}  // namespace kv
