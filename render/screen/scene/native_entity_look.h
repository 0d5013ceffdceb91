// Whether and how one of a drawing's own entities shows on the screen: the filter that hides it
// and the colour and width rules, shared by the in-order painter and the workers that work out
// its plain lines ahead of it.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "render/core/entity_spatial_cache.h"
#include "render/screen/scene/native_entity_painter.h"

namespace kv {
struct EntityStyle;
struct LayerRecord;
namespace render {
class ResolvedStyleMemo;
struct ResolvedEntityStyle;
}  // namespace render
}  // namespace kv

namespace kv::ui {

struct EntityLook {
  const EntityStyle* style = nullptr;
  const LayerRecord* layer = nullptr;
  // Valid until the memo resolves the next style.
  const render::ResolvedEntityStyle* resolved = nullptr;
  NativeColourState state;
  std::uint32_t colour = 0;
  float width = 1.0f;
};

// The entity's look in the frame, its styles resolved through the memo; false when it is not
// drawn: no style or one not shown alone, a missing or switched-off layer, outside the working
// set, or beyond the clipping planes.
bool entityLook(const NativeEntityFrame& frame, const EntityCandidate& candidate,
                const std::unordered_set<std::uint64_t>& selected,
                render::ResolvedStyleMemo& styles, EntityLook& look);
// The same for a caller that holds the entity's style already, from its record.
bool entityLook(const NativeEntityFrame& frame, const EntityCandidate& candidate,
                const EntityStyle& style, const std::unordered_set<std::uint64_t>& selected,
                render::ResolvedStyleMemo& styles, EntityLook& look);

}  // namespace kv::ui
