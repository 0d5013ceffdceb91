// One-component prototype blocks for imported curves.
#include "exchange/svg/curve_prototype.h"

#include "core/geometry/affine_function.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "document/document.h"

namespace kv {

// Works in dependent steps: flag the curve, make the definition, add the curve to it, measure it,
// then place it. Any refused step ends the call.
std::optional<CurvePrototype> preserveCurvePrototype(Document& document, std::uint64_t curveId,
                                                     std::string_view prefix,
                                                     std::string sourceName) {
  if (curveId == 0 ||
      document.store.entityKind(curveId) != static_cast<std::uint8_t>(EntityKind::kCurve))
    return std::nullopt;

  const EntityStyle* current = document.store.entityStyle(curveId);
  // Starts from the curve's present style so that its other settings survive; the added flag keeps
  // the curve from being drawn a second time beside its instance.
  EntityStyle style = current ? *current : EntityStyle{};
  style.flags |= kStyleNotShownAlone;
  if (!document.store.setEntityStyle(curveId, style)) return std::nullopt;

  const std::string namePrefix = prefix.empty() ? std::string("IMPORT") : std::string(prefix);
  const std::uint32_t definitionId = document.blocks.addDefinition(
      namePrefix + "_CURVE_" + std::to_string(curveId), sourceName, Vec2{0.0, 0.0});
  if (definitionId == 0) return std::nullopt;
  const std::uint64_t componentId =
      document.blocks.addComponent(definitionId, curveId, namePrefix + "_CURVE_SOURCE", sourceName);
  // The bounds are refreshed once the curve is in the definition and before an instance relies on
  // them.
  if (componentId == 0 || !document.blocks.refreshDefinitionBounds(definitionId, document))
    return std::nullopt;

  // With the base point at the origin and an identity placement, the curve appears where it was
  // imported. The name is moved here because this is its last use.
  const std::uint64_t instanceId =
      document.blocks.addInstance(definitionId, AffineFunction2D{}, 0, 0, std::move(sourceName));
  if (instanceId == 0) return std::nullopt;
  return CurvePrototype{definitionId, instanceId};
}

}  // namespace kv
