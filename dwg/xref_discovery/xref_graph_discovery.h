// The walk through the reference graph of a staged DWG drawing: every reachable reference
// resolved, each referenced file converted once, recorded in the reference tree and the report,
// and descended into under the traversal guard's budgets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "xref/xref_staging_cache.h"

namespace kv {

class XrefPathIndex;
class XrefTraversalGuard;
struct DwgImportOptions;
struct DwgStagingDocument;
struct DwgValidationReport;
struct XrefTree;

// Records the references of one drawing (parentNodeId 0 and depth 0 for the imported drawing)
// as tree nodes under parentNodeId and descends into each attached file the first time it is
// met. Broken references are counted, traced and warned; a budget stop ends the walk early and
// still returns true. False only when the uses cannot be collected, with the reason in error.
bool discoverXrefGraph(const DwgStagingDocument& staging, const std::filesystem::path& drawingPath,
                       const DwgImportOptions& options, XrefTree& tree, DwgValidationReport& report,
                       std::uint32_t parentNodeId, XrefTraversalGuard& guard,
                       XrefStagingCache& cache, XrefPathIndex& pathIndex, std::uint32_t depth,
                       std::string* error = nullptr);

}  // namespace kv
