// The single entry of canonical ASCII DXF import into a document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "dxf/import/dxf_import_session.h"

namespace kv {

class Document;
struct DwgImportOptions;
struct DwgValidationReport;

// The backend name a DXF import's report carries, for callers that show or record it.
inline constexpr char kCanonicalDxfBackendName[] = "Kalvenor canonical DXF import";

// Reads the DXF into a working document (layers, blocks, entities, instances, the reference
// graph) and replaces target by it in one move, only when everything succeeded; target is
// untouched otherwise and error (may be null) says why. An empty referenceBase means the DXF's
// own folder. The report (may be null) receives counts, traces, checks and warnings.
bool importCanonicalDxf(Document& target, const std::filesystem::path& dxfPath,
                        const DwgImportOptions& options, const std::filesystem::path& referenceBase,
                        DwgValidationReport* report, std::string* error,
                        std::uint64_t instanceBudget = kDefaultDxfInstanceBudget);

}  // namespace kv
