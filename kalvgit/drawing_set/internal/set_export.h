// The batch export with the drawing loader as a parameter, so that the loads between copying
// and plotting can be observed; Batch::exportSet passes loadSourceDrawing.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "kalvgit/drawing_set/drawing_set.h"

namespace kv {
class Document;
}

namespace kv::drawing_binder::internal {

// (source, fresh document to fill, error) -> bool, as loadSourceDrawing.
using SourceLoader = std::function<bool(const std::filesystem::path&, Document&, std::string*)>;

Result exportDrawingSet(const Batch& batch, const std::filesystem::path& destination, bool withPdf,
                        const SourceLoader& load);

}  // namespace kv::drawing_binder::internal
