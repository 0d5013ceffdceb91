// The shadow output layer, the commit of a prepared shadow and the removal of generated shadows.
#include "compute/solar_shadow/shadow_output.h"

#include <exception>
#include <vector>

#include "compute/solar/shadow_projection.h"
#include "core/layers/layer_table.h"
#include "document/document.h"

namespace kv {

// The generatedOutput mark is what commitShadowSurfaces and removeGeneratedShadowSurfaces go by to
// find earlier shadows. A surface stored without it would count as the user's geometry and block
// the next commit to its layer.
EntityStyle shadowSurfaceStyle(std::uint32_t layerId) {
  EntityStyle style;
  style.color = kShadowColor;
  style.layerId = static_cast<std::int32_t>(layerId);
  style.flags = kShadowStyleFlags;
  style.linetypeCode = 0;
  style.linetypeScale = 1.0f;
  style.plotColorIndex = 0;
  style.generatedOutput = 1;
  return style;
}

SurfaceMaterial shadowSurfaceMaterial() {
  SurfaceMaterial material;
  material.kind = kMaterialSolidFill;
  material.color = kShadowColor;
  material.opacity = kShadowOpacity;
  return material;
}

ShadowLayerResult ensureShadowOutputLayer(LayerTable& layers, std::string_view name) {
  ShadowLayerResult result;
  if (name.empty() || name == "0") {
    result.message = "Choose a non-default shadow layer";
    return result;
  }
  if (const std::optional<std::uint32_t> existing = layers.findIdByName(name)) {
    result.layerId = *existing;
    result.ok = true;
    return result;
  }
  const std::optional<std::uint32_t> created = layers.ensureLayer(std::string(name));
  if (!created) {
    result.message = "Cannot create shadow output layer";
    return result;
  }
  if (!layers.setLayerPlottable(*created, false) || !layers.setLayerColor(*created, kShadowColor)) {
    result.message = "Cannot disable plot on shadow output layer";
    return result;
  }
  // The layer id is filled in only on success. After a failure it is still 0, so callers have to
  // look at ok before using it.
  result.layerId = *created;
  result.ok = true;
  result.created = true;
  return result;
}

ShadowCommitResult commitShadowSurfaces(Document& document, const PreparedShadow& shadow,
                                        std::string_view layerName) {
  ShadowCommitResult result;
  // A shadow that is ok but has no loops is refused as well. This happens before the layer is
  // looked up, so no layer is created and the earlier shadow stays in the drawing.
  if (!shadow.ok || shadow.loops.empty()) {
    result.message = shadow.message.empty() ? "Invalid prepared shadow" : shadow.message;
    return result;
  }
  const ShadowLayerResult layer = ensureShadowOutputLayer(document.layers, layerName);
  if (!layer.ok) {
    result.message = layer.message;
    return result;
  }

  // Only marked entities are ours to replace; anything else on the layer is the user's, and
  // sharing the layer with it would make the next commit ambiguous.
  GeometryStore& store = document.store;
  // The ids are gathered first and erased later, so the store does not change while its ids are
  // being walked.
  std::vector<std::uint64_t> earlierShadows;
  for (const std::uint64_t id : store.entityIds()) {
    const EntityStyle style = store.entityStyleOrDefault(id);
    // The mark is tested before the layer, so a marked entity is collected wherever it lies, even
    // on the target layer. An unmarked entity stops the commit only when it is on the target
    // layer; on other layers it is ignored.
    if (style.generatedOutput != 0) {
      earlierShadows.push_back(id);
    } else if (style.layerId == static_cast<std::int32_t>(layer.layerId)) {
      result.message =
          "Shadow output layer contains unowned CAD geometry; choose an empty SHADOWLAYER";
      return result;
    }
  }

  // The new surface goes in before the old ones go out, so a failed publication leaves the
  // previous shadow in the drawing.
  try {
    const std::uint64_t surface =
        store.addSurface(shadow.loops, shadowSurfaceStyle(layer.layerId), shadowSurfaceMaterial());
    // An id of 0 means that no surface was added, so the commit returns before anything is erased.
    if (surface == 0) {
      result.message = "Could not allocate shadow SURFACE";
      return result;
    }
    // This list was filled before the new surface was added. Gathering the ids at this point would
    // include the new surface, which carries the same mark, and erase it too.
    for (const std::uint64_t id : earlierShadows) {
      if (store.eraseEntity(id)) ++result.removed;
    }
  } catch (const std::exception& error) {
    result.message = std::string("Shadow publication failed: ") + error.what();
    return result;
  }
  result.published = true;
  result.ok = true;
  return result;
}

// Goes by the mark alone, without regard to layer, and leaves the layers themselves in place. As
// in the commit, the ids are collected before the first erase, and only erasures that the store
// confirms are counted.
std::uint64_t Document::removeGeneratedShadowSurfaces() {
  std::vector<std::uint64_t> marked;
  for (const std::uint64_t id : store.entityIds()) {
    if (store.entityStyleOrDefault(id).generatedOutput != 0) marked.push_back(id);
  }
  std::uint64_t removed = 0;
  for (const std::uint64_t id : marked) {
    if (store.eraseEntity(id)) ++removed;
  }
  return removed;
}

}  // namespace kv
