/*
 * Answers questions about layers from the layer table and, for the in-use test, from the native
 * entities and the staged DWG entities as well. It only reads the drawing: a new layer's name is
 * proposed, not reserved, so the caller must add the layer before asking for another.
 */
#include "commands/runtime/layer_lookup.h"

#include "commands/runtime/command_input.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv {

// An id wins over a name: "3" means layer 3 if that id exists, and only otherwise a layer named
// "3". The range test stops the cast from wrapping, which would turn 4294967299 into 3.
std::optional<std::uint32_t> Document::resolveLayerRef(std::string_view text) const {
  if (const std::optional<std::uint64_t> id = parseEntityId(text);
      id && *id <= UINT32_MAX && layers.findById(static_cast<std::uint32_t>(*id))) {
    return static_cast<std::uint32_t>(*id);
  }
  return layers.findIdByName(text);
}

bool Document::isLayerInUse(std::uint32_t layerId) const {
  for (const auto& [id, ref] : store.entityIndex) {
    if (store.entityStyleOrDefault(id).layerId == static_cast<std::int32_t>(layerId)) return true;
  }
  // Imported DWG leaves draw on the document layers their staged layers became; deleting such
  // a layer would drop them from view, picks and save. An INSERT carries no layer of its own:
  // its contents are counted.
  if (!semanticStore) return false;
  const std::vector<std::uint32_t>& mapped = semanticStore->layerIds();
  for (const DwgStagedEntity& entity : semanticStore->staging().entities) {
    if (entity.type == static_cast<std::uint8_t>(DwgStagedType::Insert)) continue;
    // A staged layer index beyond the mapping belongs to no document layer and counts for none.
    if (entity.layerIndex < mapped.size() && mapped[entity.layerIndex] == layerId) return true;
  }
  return false;
}

std::string nextNewLayerName(const Document& document) {
  constexpr std::uint32_t kLastNumber = 999999;
  for (std::uint32_t n = 1; n <= kLastNumber; ++n) {
    std::string name = "Layer " + std::to_string(n);
    // Gaps are filled first: with "Layer 1" and "Layer 3" taken, the result is "Layer 2".
    if (!document.layers.findIdByName(name)) return name;
  }
  return "Layer New";
}

std::string layerListText(const Document& document) {
  const LayerRecord& current = document.layers.currentLayer();
  std::string text = "Current layer: " + current.name + " | ";
  bool first = true;
  for (const LayerRecord& layer : document.layers.records()) {
    // The flags follow the name without spaces, as in "Walls[OFF][LOCKED]".
    if (!first) text += ", ";
    first = false;
    text += layer.name;
    if (layer.id == current.id) text += '*';
    if (!layer.isOn) text += "[OFF]";
    if (layer.isFrozen) text += "[FROZEN]";
    if (layer.isLocked) text += "[LOCKED]";
    if (!layer.isPlottable) text += "[NOPLOT]";
  }
  return text;
}

}  // namespace kv
