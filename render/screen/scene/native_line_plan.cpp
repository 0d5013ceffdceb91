// Chunks of candidates sorted into plain lines, ready to draw, and the entities between them.
#include "render/screen/scene/native_line_plan.h"

#include "core/store/entity_records.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "render/core/internal/resolved_style_memo.h"
#include "render/screen/scene/native_entity_look.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::ui {

void planNativeLines(const NativeEntityFrame& frame, std::span<const EntityCandidate> candidates,
                     std::size_t first, std::size_t count,
                     const std::unordered_set<std::uint64_t>& selected, PlannedChunk& chunk) {
  chunk.lines.clear();
  chunk.others.clear();
  const GeometryStore& store = frame.document.store;
  render::ResolvedStyleMemo styles;
  for (std::size_t i = first; i < first + count; ++i) {
    const EntityCandidate& candidate = candidates[i];
    // One look-up finds the record and, in it, the style.
    const LineRecord* line = store.lineRecord(candidate.id);
    if (line == nullptr) {
      chunk.others.push_back({i, chunk.lines.size()});
      continue;
    }
    EntityLook look;
    if (!entityLook(frame, candidate, line->style, selected, styles, look)) continue;
    const LinetypeDefinition* linetype = look.resolved->linetype;
    const bool continuous = linetype == nullptr || linetype->pattern.empty();
    if (continuous && !look.state.selected && frame.planes == nullptr && line->isRay == 0) {
      chunk.lines.push_back({frame.mapping.toScreen(line->a), frame.mapping.toScreen(line->b),
                             look.colour, look.width});
      continue;
    }
    chunk.others.push_back({i, chunk.lines.size()});
  }
}

}  // namespace kv::ui
