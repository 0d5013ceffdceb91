// Native edits of an imported DWG written back into a copy of its source before the complete
// drawing is rebuilt from it; every edit that cannot be carried refuses the whole rebuild.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/store/geometry_store.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/materialize/dwg_root_edit.h"

namespace kv {
namespace {

// Returns false so that each refusal in the mapping is a single return statement; a null error
// drops the message.
bool failMapping(std::string* error, const char* message) {
  if (error != nullptr) *error = message;
  return false;
}

bool isTextType(const DwgStagedEntity& entity) {
  return isType(entity, DwgStagedType::Text) || isType(entity, DwgStagedType::MText);
}

// An entity without a style counts as being on layer 0. Both the check and the write go through
// here, so they look up the same layer.
std::uint32_t nativeLayerId(const GeometryStore& store, std::uint64_t id) {
  const EntityStyle* style = store.entityStyle(id);
  return style == nullptr ? 0 : static_cast<std::uint32_t>(style->layerId);
}

// The checks of one live overlay entry against its source; null when it passes.
const char* checkReplacement(const DwgStagedEntity& source, const Document& document,
                             std::uint64_t nativeId) {
  const GeometryStore& store = document.store;
  const auto kind = static_cast<EntityKind>(store.entityKind(nativeId));
  // The last branch stands for TEXT and MTEXT without testing for them, which holds because the
  // caller passes only sources that isEditableDwgRoot accepted.
  const bool kindMatches = isType(source, DwgStagedType::Line)    ? kind == EntityKind::kLine
                           : isType(source, DwgStagedType::Point) ? kind == EntityKind::kPoint
                                                                  : kind == EntityKind::kText;
  if (!kindMatches) return "DWG save: edited entity type differs from its source";
  if (isType(source, DwgStagedType::Line)) {
    const std::optional<LineRecord> line = store.findLine(nativeId);
    // A line record can also describe a ray, so the entity kind alone does not prove that this is
    // still a plain LINE.
    if (!line || line->isRay != 0) return "DWG save: RAY is not a root LINE edit";
  }
  if (isTextType(source)) {
    const TextRecord* text = store.textRecord(nativeId);
    const bool wantsMText = isType(source, DwgStagedType::MText);
    // TEXT and MTEXT share the native kind kText and differ only in this flag, so the kind test
    // above cannot tell them apart.
    if (text == nullptr || (text->isMText != 0) != wantsMText)
      return "DWG save: TEXT/MTEXT type changed";
  }
  if (document.layers.findById(nativeLayerId(store, nativeId)) == nullptr)
    return "DWG save: missing native layer";
  return nullptr;
}

// Writes the native entity's layer, style and geometry into its staged source.
bool writeReplacement(const Document& document, std::uint64_t nativeId,
                      const std::vector<DwgStagedLayer>& layers, DwgStagedEntity& target) {
  const GeometryStore& store = document.store;
  const LayerRecord* layer = document.layers.findById(nativeLayerId(store, nativeId));
  // Layers are matched by name because native layer ids and staged layer positions are separate
  // numberings. A match in the third staged layer gives layerIndex 2. A null native layer matches
  // nothing and ends in the false return.
  const auto staged = std::find_if(layers.begin(), layers.end(), [&](const DwgStagedLayer& l) {
    return layer != nullptr && l.name == layer->name;
  });
  if (staged == layers.end()) return false;
  const EntityStyle style = store.entityStyleOrDefault(nativeId);
  target.layerIndex = static_cast<std::uint32_t>(staged - layers.begin());
  target.colour = style.color;
  target.colourByLayer = (style.flags & kStyleColorByLayer) != 0;
  target.linetypeByLayer = (style.flags & kStyleLinetypeByLayer) != 0;
  target.linetypeCode = static_cast<std::uint16_t>(style.linetypeCode);
  target.linetypeScale = style.linetypeScale;
  if (isType(target, DwgStagedType::Line)) {
    // The lookups from here on are dereferenced untested. They rely on checkReplacement having
    // passed for the same pair, with the native store unchanged since.
    const LineRecord line = *store.findLine(nativeId);
    target.firstPoint = line.a;
    target.secondPoint = line.b;
  } else if (isType(target, DwgStagedType::Point)) {
    target.firstPoint = store.findPoint(nativeId)->position;
  } else {
    const TextRecord& text = *store.textRecord(nativeId);
    target.firstPoint = text.position;
    target.text = text.text;
    target.height = text.height;
    target.rotation = text.rotation;
    target.width = text.boxWidth;
    target.font = text.font;
  }
  return true;
}

// Drops the listed entities in one pass and keeps the order of the rest. Indices {3, 1, 3} over
// five entities become {1, 3}; entities 0, 2 and 4 then move to places 0, 1 and 2, and the size
// becomes 3. The caller's index list is left sorted and without duplicates.
void removeEntities(std::vector<DwgStagedEntity>& entities, std::vector<std::uint64_t>& indices) {
  if (indices.empty()) return;
  std::sort(indices.begin(), indices.end());
  // The walk below advances one index per dropped entity, so a duplicate would stay at the front
  // and block every later removal.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  std::size_t next = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    if (next < indices.size() && indices[next] == i) {
      ++next;
      continue;
    }
    // An entity that has not shifted yet is left alone, which avoids moving it onto itself.
    if (kept != i) entities[kept] = std::move(entities[i]);
    ++kept;
  }
  entities.resize(kept);
}

}  // namespace

// Works in two passes over the overlay: the first only checks, the second writes into a copy of
// the staging data. The imported store is never changed, and target is not touched until each edit
// has been carried over.
bool DwgSemanticStore::mapNativeEditsToSource(const DwgSemanticStore& store,
                                              const Document& document, Document& target,
                                              std::vector<std::string>& warnings,
                                              std::string* error, DwgSemanticProgress progress) {
  const GeometryStore& native = document.store;
  const bool blocksEmpty =
      document.blocks.definitions().empty() && document.blocks.instances().empty();
  // With no tracked edits the staging data can be rebuilt as it is, but only if the document holds
  // no native entities or blocks, since nothing would tell where they belong.
  if (document.dwgEditOverlay.empty()) {
    if (!native.entityIndex.empty() || !blocksEmpty)
      return failMapping(error, "DWG save refused: untracked native geometry exists");
    return materializeInto(store.staging(), target, &warnings, error, std::move(progress));
  }
  if (!blocksEmpty)
    return failMapping(error, "DWG save refused: mixed BLOCK authority not yet supported");

  const std::vector<DwgStagedEntity>& entities = store.staging().entities;
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(document.dwgEditOverlay.size());
  for (const auto& [sourceId, nativeId] : document.dwgEditOverlay) {
    const std::optional<std::uint64_t> index = dwgSourceEntityIndex(sourceId);
    if (!index) return failMapping(error, "DWG save: invalid edited owner");
    if (*index >= entities.size())
      return failMapping(error, "DWG save: edited source out of range");
    const DwgStagedEntity& source = entities[*index];
    if (!isEditableDwgRoot(source))
      return failMapping(error, "DWG save: unsupported root overlay provenance");
    // An overlay entry whose native entity is gone means the source was deleted. It is not counted
    // as seen here, and the second pass collects it for removal.
    if (!native.containsEntity(nativeId)) continue;
    // Two sources sharing one native entity would both be written from it and duplicate the
    // geometry; it would also upset the count below.
    if (!seen.insert(nativeId).second)
      return failMapping(error, "DWG save: native entity reused by two source owners");
    if (const char* message = checkReplacement(source, document, nativeId))
      return failMapping(error, message);
  }
  // The set holds distinct ids that exist in the native store, so equal sizes mean that each
  // native entity has a source. Three mapped entities in a store of four leave one that the
  // rebuild would drop, and the save is refused.
  if (seen.size() != native.entityIndex.size())
    return failMapping(error,
                       "DWG save refused: an untracked native clone or creation would be lost");

  // Copied only after the checks have passed, so a refused save does not pay for duplicating the
  // whole drawing.
  DwgStagingDocument edited = store.staging();
  std::vector<std::uint64_t> deleted;
  for (const auto& [sourceId, nativeId] : document.dwgEditOverlay) {
    const std::uint64_t index = *dwgSourceEntityIndex(sourceId);
    if (!native.containsEntity(nativeId)) {
      // Removal waits until the loop is done, because erasing now would shift the positions that
      // the remaining source ids refer to.
      deleted.push_back(index);
      continue;
    }
    // A layer that exists only in the native document is found here, not in the first pass; by
    // then just the local copy has been altered.
    if (!writeReplacement(document, nativeId, edited.layers, edited.entities[index]))
      return failMapping(error, "DWG save: edited layer is not in source DWG");
  }
  removeEntities(edited.entities, deleted);
  return materializeInto(edited, target, &warnings, error, std::move(progress));
}

}  // namespace kv
