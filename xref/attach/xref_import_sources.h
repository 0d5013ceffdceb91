// The live reference graph of a native DWG import: each loaded reference file materialised
// once into a source document of a new registry, and every staged placement bound to its parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xref/xref_registry.h"
#include "xref/xref_staging_cache.h"
#include "xref/xref_tree.h"

namespace kv {

class Document;
struct DwgValidationReport;

// The registry placement of one staged placement of a node.
XrefPlacement makeXrefPlacement(const XrefTreeDb::Node& node,
                                const XrefTreeDb::Placement& placement, std::uint64_t parentSource,
                                std::uint64_t source, std::uint32_t layerId);

// Registers every loaded node's file once as a materialised source (its staging entry is
// released as soon as it is materialised) and binds every placement with its layer mapped into
// the parent drawing (hostLayerIds maps the host's staging layers). The host receives the
// registry only on success; false with the reason in error otherwise. True at once for a tree
// without nodes.
bool importXrefSources(Document& host, const XrefTree& tree, XrefStagingCache& cache,
                       const std::vector<std::uint32_t>& hostLayerIds, DwgValidationReport& report,
                       std::string* error = nullptr);

}  // namespace kv
