// Chunks of candidates sorted into plain lines, ready to draw, and the entities between them.
#include "render/screen/scene/native_line_plan.h"

#include <utility>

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
  // Planned into the task's own vectors and moved into the chunk at the end: neighbouring
  // chunks share cache lines, which every added line would otherwise pull from the other workers.
  std::vector<platform::CanvasLine> lines;
  std::vector<PlannedChunk::Other> others;
  lines.reserve(count);
  const GeometryStore& store = frame.document.store;
  render::ResolvedStyleMemo styles;
  for (std::size_t i = first; i < first + count; ++i) {
    const EntityCandidate& candidate = candidates[i];
    // One look-up finds the record and, in it, the style.
    const LineRecord* line = store.lineRecord(candidate.id);
    if (line == nullptr) {
      others.push_back({i, lines.size()});
      continue;
    }
    EntityLook look;
    if (!entityLook(frame, candidate, line->style, selected, styles, look)) continue;
    const LinetypeDefinition* linetype = look.resolved->linetype;
    const bool continuous = linetype == nullptr || linetype->pattern.empty();
    if (continuous && !look.state.selected && frame.planes == nullptr && line->isRay == 0) {
      lines.push_back({frame.mapping.toScreen(line->a), frame.mapping.toScreen(line->b),
                       look.colour, look.width});
      continue;
    }
    others.push_back({i, lines.size()});
  }
  chunk.lines = std::move(lines);
  chunk.others = std::move(others);
}

}  // namespace kv::ui
