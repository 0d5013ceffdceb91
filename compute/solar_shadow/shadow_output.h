// Publishing a prepared shadow into a drawing: the layer that receives it, the one marked
// SURFACE that replaces earlier generated shadows, and the style that marks it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/entity_style.h"
#include "core/store/surface_material.h"

namespace kv {

class Document;
class LayerTable;
struct PreparedShadow;

inline constexpr std::uint32_t kShadowColor = 0x738797;
// Colour by layer, even-odd fill (the rings overlap as outers and holes), no object snap, and
// 0x8000 which generated output carries.
inline constexpr std::uint16_t kShadowStyleFlags = 0xC403;
inline constexpr double kShadowOpacity = 0.32;

struct ShadowLayerResult {
  std::uint32_t layerId = 0;
  bool ok = false;
  bool created = false;  // true only when this call made the layer
  std::string message;   // set on failure
};

struct ShadowCommitResult {
  bool ok = false;
  std::string message;
  std::uint64_t removed = 0;  // earlier generated shadow entities erased
  bool published = false;     // a new shadow surface was added
};

// The style and material of a generated shadow surface on the given layer.
EntityStyle shadowSurfaceStyle(std::uint32_t layerId);
SurfaceMaterial shadowSurfaceMaterial();

// The layer named so (compared upper-cased), left as it is; else a new layer that does not
// plot, in the shadow colour. Refuses "" and "0".
ShadowLayerResult ensureShadowOutputLayer(LayerTable& layers, std::string_view name);

// Adds the shadow as one marked SURFACE on the named layer, then erases every earlier marked
// entity wherever it lies. Refused, with nothing added or erased, while an unmarked entity
// sits on that layer; a layer created for the commit stays.
ShadowCommitResult commitShadowSurfaces(Document& document, const PreparedShadow& shadow,
                                        std::string_view layerName);

}  // namespace kv
