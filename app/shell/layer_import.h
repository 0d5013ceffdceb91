// LAYERIMPORT's worker: the layer table of another DWG or DXF drawing merged into a drawing.
#pragma once

#include <filesystem>
#include <string>

#include "core/layers/layer_merge.h"

namespace kv {

class Document;

inline constexpr char kLayerImportNeedsCadFile[] = "Select a DWG or DXF file";

// Reads the drawing at source into a scratch document and merges its layers into target's
// layer table with mode, adding to counts. Only target's layer table changes, and only on
// success; on failure reason holds the reader's or the merge's cause.
bool importLayersFromDrawing(Document& target, const std::filesystem::path& source,
                             LayerMergeMode mode, LayerMergeCounts* counts, std::string* reason);

}  // namespace kv
