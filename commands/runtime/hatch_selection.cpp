/*
 * Resolves a pattern name, scale and angle into line families and stores them as the hatch
 * material of one surface. A lone selected surface is hatched in place; other selections are first
 * made into a new planar surface on the current layer. The pattern is resolved before the drawing
 * is touched, so an unknown name leaves nothing to undo, and later refusals go through one lambda
 * that erases a surface made here.
 */
#include "commands/runtime/hatch_selection.h"

#include "commands/editing/surfaces_from_curves.h"
#include "core/store/entity_records.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "text/hatch/hatch_pattern_library.h"

namespace kv {
namespace {

// The current layer's colour and id, by layer.
EntityStyle currentLayerStyle(const Document& drawing) {
  const LayerRecord& layer = drawing.layers.currentLayer();
  EntityStyle style;
  style.color = layer.color;
  style.layerId = static_cast<std::int32_t>(layer.id);
  style.flags = kStyleColorByLayer | kStyleLinetypeByLayer;
  style.linetypeScale = 1.0f;
  return style;
}

}  // namespace

std::optional<std::uint64_t> applyHatchToSelection(Document& document,
                                                   const std::vector<std::uint64_t>& ids,
                                                   std::string_view patternName, double scale,
                                                   double angleDegrees) {
  if (ids.empty()) return std::nullopt;
  std::vector<HatchLineFamily> families = patternFamiliesByName(patternName, scale, angleDegrees);
  if (families.empty()) return std::nullopt;
  GeometryStore& store = document.store;
  std::optional<std::uint64_t> made;
  std::uint64_t target = 0;
  if (ids.size() == 1 &&
      store.entityKind(ids.front()) == static_cast<std::uint8_t>(EntityKind::kSurface)) {
    if (!document.isEntityEditable(ids.front())) return std::nullopt;
    target = ids.front();
  } else {
    if (!document.allEntitiesEditable(ids)) return std::nullopt;
    made = makePlanarSurface(document, ids);
    if (!made) return std::nullopt;
    target = *made;
    store.setEntityStyle(target, currentLayerStyle(document));
  }
  // made is empty when the target was already in the drawing, so a refusal erases only a surface
  // this call created.
  const auto fail = [&]() -> std::optional<std::uint64_t> {
    if (made) store.eraseEntity(*made);
    return std::nullopt;
  };
  if (store.surfaceLoops(target).empty()) return fail();
  // Starting from the hatch already on the surface keeps the material fields that are not set
  // below; a surface without one starts from the defaults.
  SurfaceMaterial material = store.findSurfaceHatch(target).value_or(SurfaceMaterial{});
  material.kind = kMaterialPatternHatch;
  material.patternName = normalizePatternName(patternName);
  material.patternScale = scale;
  material.patternAngle = angleDegrees;
  material.patternLines = std::move(families);
  // Without this, an image path from the earlier material would stay beside the pattern.
  material.imagePath.clear();
  if (!store.setSurfaceHatch(target, material)) return fail();
  return target;
}

std::optional<std::uint64_t> applyDefaultHatch(Document& document,
                                               const std::vector<std::uint64_t>& ids) {
  return applyHatchToSelection(document, ids, "ANSI31", 1.0, 0.0);
}

}  // namespace kv
