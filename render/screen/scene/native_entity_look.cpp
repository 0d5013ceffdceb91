// The filter and the colour and width rules of one native entity on the screen.
#include "render/screen/scene/native_entity_look.h"

#include <algorithm>

#include "core/store/geometry_store.h"
#include "document/document.h"
#include "render/core/internal/resolved_style_memo.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::ui {
namespace {

// Decides whether one candidate is drawn and, if so, with which colour, width and state. The
// overload that takes only the candidate fetches its style from the store and hands on to the
// overload that is given the style, where all the rules sit. The tests run in order from style
// flags through layer and isolation to the clipping planes, and look is first written after the
// last of them, so a false result leaves the caller's look as it was. A filled look points into
// the style, the layer and the memo's entry instead of copying them.
constexpr float kFixedWidth = 1.5f;
// A lower limit for selected entities: a width of 1.5 is raised to 2.2, while a line already 3
// wide stays 3.
constexpr float kSelectedWidth = 2.2f;

bool isLocked(const EntityStyle& style, const LayerRecord& layer) {
  return (style.flags & kStyleNotEditable) != 0 || layer.isLocked;
}

}  // namespace

bool entityLook(const NativeEntityFrame& frame, const EntityCandidate& candidate,
                const std::unordered_set<std::uint64_t>& selected,
                render::ResolvedStyleMemo& styles, EntityLook& look) {
  const EntityStyle* style = frame.document.store.entityStyle(candidate.id);
  return style != nullptr && entityLook(frame, candidate, *style, selected, styles, look);
}

bool entityLook(const NativeEntityFrame& frame, const EntityCandidate& candidate,
                const EntityStyle& style, const std::unordered_set<std::uint64_t>& selected,
                render::ResolvedStyleMemo& styles, EntityLook& look) {
  const Document& document = frame.document;
  if ((style.flags & (kStyleNotShownAlone | kStyleInvisible)) != 0) return false;
  // The memo holds the style's layer beside its resolution: a run of entities in one style
  // looks its layer up once.
  const render::ResolvedStyleEntry& entry =
      styles.resolve(document, style, document.plotStyleDisplay != 0);
  const LayerRecord* layer = entry.layer;
  if (layer == nullptr || !layer->isOn) return false;
  if (document.isolationActive != 0 && !document.isEntityVisible(candidate.id)) return false;
  // Only the bounding box is tested, so an entity that passes may still lie partly beyond the
  // planes and has to be clipped when it is drawn.
  if (frame.planes != nullptr && !frame.planes->boxMayBeVisible(candidate.bounds)) return false;
  const render::ResolvedEntityStyle& resolved = entry.resolved;
  look.style = &style;
  look.layer = layer;
  look.resolved = &resolved;
  look.state = {};
  look.state.flags = style.flags;
  look.state.layerFrozen = layer->isFrozen;
  look.state.selected = !selected.empty() && selected.contains(candidate.id);
  look.state.locked = isLocked(style, *layer);
  look.state.inScope = frame.peers.mayTouch(candidate.bounds);
  look.state.inPlaceEdit = document.editScopeRoot != 0;
  look.colour = nativeEntityColour(resolved.rgb, look.state);
  look.width = (style.flags & kStyleNoPlotStyle) != 0
                   ? kFixedWidth
                   : render::lineWeightPixels(resolved.plotLineweightMm, kMinimumStrokeWidth);
  if (look.state.selected) look.width = std::max(kSelectedWidth, look.width);
  return true;
}

}  // namespace kv::ui
