// Converting one referenced DWG through the bridge into a staging document of its own, and
// finding the host definition that stands for a reference-tree node.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "xref/xref_tree.h"

namespace kv {

struct DwgImportOptions;
struct DwgStagingDocument;

// Probes the file and runs the bridge in a request folder of its own (removed on every outcome)
// under a request id no other nested conversion of this process shares. False with the reason
// in error.
bool stageNestedXref(const std::filesystem::path& source, const DwgImportOptions& options,
                     DwgStagingDocument& staging, std::string* error = nullptr);

// The first reference definition with the node's handle, or, for a node without one, with its
// definition name and recorded path.
std::optional<std::size_t> findXrefDefinitionForNode(const DwgStagingDocument& staging,
                                                     const XrefTreeDb::Node& node);

}  // namespace kv
