// The anonymous "*DKV" + id blocks that carry each DIMENSION's presentation graphics.
#pragma once

#include <ostream>

namespace kv {

class Document;
class DxfHandleContext;
struct DxfEntityHeadCache;

// One block per DIMENSION the context gave a block record, in ascending entity id: the
// dimension's lines and, unless its override is a single blank, its text.
void writeDxfDimensionBlocks(std::ostream& out, const Document& document, DxfEntityHeadCache& cache,
                             const DxfHandleContext& context);

}  // namespace kv
