// One model-space source entity of an imported DWG turned into the native entity that replaces
// it for an edit.
#include "dwg/materialize/dwg_root_edit.h"

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/text_source_frame.h"
#include "core/store/geometry_store.h"
#include "dwg/dwg_semantic_store.h"

namespace kv {
namespace {

// Bit 63 marks an id as naming an imported source entity, and the low 63 bits hold its staged
// index plus one. Staged index 4 is therefore 0x8000000000000005.
constexpr std::uint64_t kSourceBit = 1ull << 63;

// Returns 0 so that a caller can fail in one statement; materializeRootForEdit reports 0 as "no
// entity was made".
std::uint64_t failRootEdit(std::string* error, const char* message) {
  if (error != nullptr) *error = message;
  return 0;
}

}  // namespace

// Both materializeRootForEdit and the save mapping apply this test, so widening it here also
// widens what the save has to write back.
bool isEditableDwgRoot(const DwgStagedEntity& entity) {
  if (entity.ownerDefinition != -1 || entity.attributeDefinition || !entity.attributes.empty())
    return false;
  switch (static_cast<DwgStagedType>(entity.type)) {
    case DwgStagedType::Line:
    case DwgStagedType::Point:
    case DwgStagedType::Text:
    case DwgStagedType::MText:
      return true;
    default:
      return false;
  }
}

std::optional<std::uint64_t> dwgSourceEntityIndex(std::uint64_t sourceId) {
  // A bare bit 63 is refused as well: its low part is zero, and the subtraction below would wrap
  // to a huge index.
  if ((sourceId & kSourceBit) == 0 || (sourceId & ~kSourceBit) == 0) return std::nullopt;
  return (sourceId & ~kSourceBit) - 1;
}

std::uint64_t DwgSemanticStore::materializeRootForEdit(GeometryStore& target,
                                                       std::uint64_t sourceId,
                                                       std::string* error) const {
  const std::optional<std::uint64_t> index = dwgSourceEntityIndex(sourceId);
  if (!index) return failRootEdit(error, "DWG root edit: invalid source owner");
  if (*index >= staging_.entities.size())
    return failRootEdit(error, "DWG root edit: source index out of range");
  const DwgStagedEntity& entity = staging_.entities[*index];
  if (!isEditableDwgRoot(entity) || entity.layerIndex >= layerIds_.size()) {
    return failRootEdit(
        error,
        "DWG root edit supports only standalone model-space LINE, POINT, TEXT and MTEXT; "
        "BLOCK/XREF/ATTRIB/DIM require provenance-aware editing");
  }
  // One native entity takes the place of one source, so a source that decodes to no primitive or
  // to several cannot be replaced without losing or inventing geometry.
  const std::shared_ptr<const CachedEntity> decoded = cachedEntity(*index);
  if (!decoded || decoded->primitives.size() != 1)
    return failRootEdit(error,
                        "DWG root edit: source did not normalize into exactly one primitive");
  const DwgSemanticPrimitive& p = decoded->primitives.front();
  std::uint64_t id = 0;
  switch (static_cast<DwgStagedType>(entity.type)) {
    case DwgStagedType::Line:
      if (p.kind == DwgPrimitiveKind::Segment) {
        Vec2 start = p.firstPoint;
        Vec2 end = p.secondPoint;
        id = target.addLine(start, end, p.style);
      }
      break;
    case DwgStagedType::Point:
      if (p.kind == DwgPrimitiveKind::Point) {
        Vec2 position = p.firstPoint;
        id = target.addPoint(position, p.style);
      }
      break;
    // Only TEXT and MTEXT get here, because isEditableDwgRoot has let through just four types and
    // the other two have their own cases.
    default:
      if (p.kind == DwgPrimitiveKind::Text) {
        const bool isMText = entity.type == static_cast<std::uint8_t>(DwgStagedType::MText);
        Vec2 position = p.firstPoint;
        id =
            target.addText(position, p.text, p.textHeight, p.textRotation, p.style, p.fontReference,
                           isMText ? 1 : 0, p.textWidth, textLineSpacing(isMText, p.textMetrics));
      }
      break;
  }
  // The id is still 0 when the decoded primitive's kind did not fit the staged type, as with a
  // LINE that decoded to something other than a segment.
  if (id == 0) return failRootEdit(error, "DWG root edit: unsupported normalized primitive");
  // The source link and the handle are attached by id, so they can only follow the creation; a
  // handle of 0 counts as none.
  if (entity.source) target.setCadSource(id, entity.source);
  if (entity.numericHandle != 0) target.setEntityHandle(id, entity.numericHandle);
  return id;
}

}  // namespace kv
