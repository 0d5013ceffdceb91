// The references of one native DWG import: discovered, staged and recorded once per import,
// optionally grafted into the host's staging graph, with the top-level recorded paths made
// relative to the imported drawing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "xref/xref_staging_cache.h"

namespace kv {

struct DwgImportOptions;
struct DwgStagingDocument;
struct DwgValidationReport;
struct XrefTree;

// Copies the staged drawing of every enabled loaded child of node nodeId (0: the references of
// the imported drawing) under its definition in host, each child's own children grafted into
// it first. False with the reason in error when a definition or a cached drawing is missing or
// the graft refuses; what was appended before stays, so the caller discards the host.
bool graftXrefGraph(DwgStagingDocument& host, const XrefTree& tree, std::uint32_t nodeId,
                    const XrefStagingCache& cache, DwgValidationReport& report,
                    std::string* error = nullptr);

// One guard, cache and path index for the whole call: discovers the graph from the imported
// drawing, records the walk's outcome and the path index's figures in the report, hands the
// staged children to cache (when given), grafts them when the options ask for the legacy graft
// and rewrites the recorded paths of the top-level references relative to the source's folder.
// True at once when references are not resolved; false with the reason in error.
bool resolveNativeXrefGraph(DwgStagingDocument& staging, const std::filesystem::path& source,
                            const DwgImportOptions& options, XrefTree& tree,
                            DwgValidationReport& report, XrefStagingCache* cache = nullptr,
                            std::string* error = nullptr);

}  // namespace kv
