/*
 * Refuses, by throwing std::runtime_error, documents whose content would not survive as DXF. The
 * checks take the entity ids from dxfEntityIds and look up each entity's record or CAD source in
 * the store; nothing here changes the document. checkDxfExportSources has to pass before
 * checkDxfLineBreaks runs, because the latter reads an OLE name by its stored length and relies on
 * the bounds proved by checkOlePayload. The spatial rules sit in dxfSpatialSourceProblem, which
 * returns a reason as text, and checkDxfSpatialSource turns that reason into the exception.
 */
#include "dxf/writer/dxf_export_checks.h"

#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/codec/little_endian.h"
#include "document/document.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_names.h"
#include "dxf/writer/dxf_object_plane.h"

namespace kv {

namespace {

// The OLE payload: a 57-byte fixed part, the u32 application name length and the name, the u32
// data length and the data, which ends the payload.
constexpr std::size_t kOleMinimumBytes = 65;

// Proves that the two stored lengths fill the payload exactly. With 100 bytes and a 10-byte name,
// the data length sits at 57 + 4 + 10 = 71 and must be 100 - 65 - 10 = 25, so the data runs from
// 75 to 100.
void checkOlePayload(const CadPayload& payload) {
  const std::size_t size = payload.size();
  if (size < kOleMinimumBytes) throw std::runtime_error("OLE export source is truncated");
  const std::uint64_t nameLength = loadU32Le(payload.data() + kOleNameLengthOffset);
  // This bound must come before the next read: it keeps the data length field, which lies behind
  // the name, inside the payload. The size check above keeps the subtraction from wrapping below
  // zero.
  if (nameLength > size - kOleMinimumBytes) throw std::runtime_error("OLE source app is truncated");
  const std::uint64_t dataLength =
      loadU32Le(payload.data() + kOleNameLengthOffset + 4 + nameLength);
  // Equality refuses surplus bytes after the data as well as missing ones.
  if (dataLength != size - kOleMinimumBytes - nameLength)
    throw std::runtime_error("OLE export source data is truncated");
}

// The refusals by kind come before the payload test, so a REGION gets its own message even when
// its payload is missing. Spatial metadata that passes its check still goes on to the payload
// test.
void checkSource(const Document& document, std::uint64_t id, const CadEntitySource& source) {
  switch (source.kind) {
    case CadSourceKind::kAcisRegion:
      throw std::runtime_error(
          "REGION ACIS writing is unavailable; save KVBIN to retain the exact source.");
    case CadSourceKind::kSpatialMetadata:
      checkDxfSpatialSource(source, static_cast<EntityKind>(document.store.entityKind(id)), id);
      break;
    default:
      break;
  }
  if (!source.payload) throw std::runtime_error("CAD export source payload is missing");
  const std::size_t size = source.payload->size();
  // These three kinds have one fixed size each; other kinds pass this test at whatever size they
  // have.
  const bool sizeInvalid =
      (source.kind == CadSourceKind::kRay && size != kRaySourceBytes) ||
      (source.kind == CadSourceKind::kFace3d && size != kFace3dSourceBytes) ||
      (source.kind == CadSourceKind::kDimension && size != kDimensionSourceBytes);
  if (sizeInvalid) throw std::runtime_error("CAD export source payload size is invalid");
  if (source.kind == CadSourceKind::kOleObject) checkOlePayload(*source.payload);
}

[[noreturn]] void refuseLineBreak(std::string_view kind, std::string_view name) {
  throw std::runtime_error("DXF group value contains a line break: " + std::string(kind) + " " +
                           std::string(name));
}

}  // namespace

std::string_view dxfSourceKindName(EntityKind kind) {
  switch (kind) {
    case EntityKind::kLine:
      return "LINE";
    case EntityKind::kPolyline:
      return "polyline";
    case EntityKind::kCurve:
      return "curve";
    case EntityKind::kSurface:
      return "surface";
    case EntityKind::kPoint:
      return "POINT";
    case EntityKind::kDimension:
      return "DIMENSION";
    case EntityKind::kText:
      return "text";
    default:
      return "entity";
  }
}

// Takes two passes because the verdict on a normal or an elevation depends on whether a curve kind
// is present, and that field may come later in the list. The first problem found is returned; an
// empty string means the source can be written.
std::string dxfSpatialSourceProblem(const CadEntitySource& source, EntityKind kind) {
  if (source.kind != CadSourceKind::kSpatialMetadata) return "its source holds no named fields";
  const std::vector<SpatialSourceField> fields = decodeCadSourceFields(&source);
  bool planar = false;
  bool curve = false;
  for (const SpatialSourceField& field : fields) {
    if ((field.name == "Text.Planar" || field.name == "Kalvenor.Planar") &&
        field.values.size() == 1) {
      // Only a single value of exactly 1.0 sets the flag, and if several such fields are present
      // the last one decides.
      planar = field.values[0] == 1.0;
    }
    if (field.name == "Kalvenor.CurveKind") curve = true;
  }
  // A text and a curve with its frame are written in the plane their source names.
  const bool writtenInPlane =
      kind == EntityKind::kText ||
      (curve && (kind == EntityKind::kCurve || kind == EntityKind::kPolyline));
  bool named = false;
  for (const SpatialSourceField& field : fields) {
    const std::vector<double>& values = field.values;
    if (field.name == "Normal" && values.size() == 3) {
      const bool world = values[0] == 0.0 && values[1] == 0.0 && values[2] == 1.0;
      // The world normal (0, 0, 1) is harmless for every kind, but it does not count as naming a
      // plane: without a planar flag the source is still refused at the end.
      if (world) continue;
      if (!writtenInPlane)
        return "it lies in a plane of its own, which this kind is not written in";
      if (!DxfObjectPlane::of(&source).seenFromAbove())
        return "its plane is seen edge-on from above, so the drawing shows it as a line";
      named = true;
      continue;
    }
    // A zero elevation or thickness is no obstacle, but it does not set named either.
    if ((field.name == "Elevation" || field.name == "Thickness") && !values.empty() &&
        values[0] != 0.0) {
      if (!writtenInPlane) return "it has an elevation or a thickness, which this kind has not";
      named = true;
      continue;
    }
    // A normal that does not have three values reaches this line and is skipped, since it is a
    // direction and not a point.
    if (field.arity != 3 || field.name == "Normal") continue;
    // Values are packed x, y, z, so indices 2, 5, 8 and so on are heights. The values 0, 0, 0, 5,
    // 0, 1.5 fail at index 5. The comparison is exact, without a tolerance.
    for (std::size_t i = 2; i < values.size(); i += 3) {
      if (values[i] != 0.0) return "its field " + field.name + " holds a point off its plane";
    }
  }
  // Having found nothing off the plane is not enough. A text with elevation 3 and no planar flag
  // passes through named; a source with neither is refused.
  if (!planar && !named) return "its source does not say that it is planar";
  return {};
}

void checkDxfSpatialSource(const CadEntitySource& source, EntityKind kind, std::uint64_t id) {
  const std::string problem = dxfSpatialSourceProblem(source, kind);
  if (problem.empty()) return;
  throw std::runtime_error("DXF cannot hold the 3D source of " +
                           std::string(dxfSourceKindName(kind)) + " entity " + std::to_string(id) +
                           ": " + problem + "; save KVBIN.");
}

void offerDxfDimStyleSnapshot(std::map<std::string, DimensionMetadata>& styles,
                              const std::string& name, DimensionMetadata metadata,
                              const DxfArrowBlockHandles& arrowBlocks) {
  // Cleared on the by-value copy before any comparison, so dimensions that differ only in text
  // rotation agree, and a default one that is merely rotated still counts as default.
  metadata.hasTextRotation = 0;
  metadata.textRotation = 0.0;
  // Leaves an existing entry as it is, so the first non-default snapshot of a name is the one
  // kept.
  const auto [held, inserted] = styles.try_emplace(name, metadata);
  if (inserted) return;
  static const DimensionMetadata kDefault;
  // Default snapshots give way on both sides. For a name offered default, A, default, B, with A
  // and B not default, A replaces the first, the third is ignored, and B is compared with A.
  if (held->second == kDefault) {
    held->second = std::move(metadata);
    return;
  }
  if (metadata == kDefault) return;
  // Differing arrow block names are tolerated only when both blocks are carried; one that is not
  // makes the difference a conflict.
  const bool arrowsCarried = dxfCarriesArrowBlock(arrowBlocks, metadata.arrowBlockName) &&
                             dxfCarriesArrowBlock(arrowBlocks, held->second.arrowBlockName);
  if (metadata.auxScale != held->second.auxScale ||
      (metadata.arrowBlockName != held->second.arrowBlockName && !arrowsCarried)) {
    throw std::runtime_error("Conflicting DIMSTYLE snapshots for " + name +
                             "; refusing lossy export");
  }
}

// Entities without a CAD source need no check here and pass.
void Document::checkDxfExportSources() const {
  for (const std::uint64_t id : dxfEntityIds(store)) {
    if (const auto source = store.cadSource(id)) checkSource(*this, id, *source);
  }
}

// Works through its exceptions: the derived map is local and dropped on return, so offering the
// snapshots serves to find conflicts between dimensions that share a style name.
void Document::collectDxfDimStyles(std::span<const DimStyleRecord> importedStyles) const {
  std::map<std::string, DimensionMetadata> derived;
  const DxfArrowBlockHandles arrowBlocks = dxfArrowBlockHandles(blocks.definitions(), nullptr);
  for (const std::uint64_t id : dxfEntityIds(store)) {
    if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kDimension)) continue;
    const std::optional<DimensionRecord> dimension = store.findDimension(id);
    if (!dimension) continue;
    const DimensionMetadata& metadata = dimension->metadata;
    for (const std::string* text :
         {&dimension->styleName, &dimension->textOverride, &metadata.textPrefix,
          &metadata.textSuffix, &metadata.sourceFont, &metadata.textStyleName,
          &metadata.arrowBlockName}) {
      // Tested for every dimension found, whether or not styles were imported.
      if (hasDxfLineBreak(*text))
        throw std::runtime_error("DIMENSION contains a newline in a DXF group value");
    }
    // Snapshots can conflict only where styles are derived from the dimensions; with imported
    // styles present the comparison is skipped.
    if (importedStyles.empty())
      offerDxfDimStyleSnapshot(derived, dimension->styleName, metadata, arrowBlocks);
  }
}

void checkDxfDimensionPoints(const Document& document) {
  for (const std::uint64_t id : dxfEntityIds(document.store)) {
    if (document.store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kDimension))
      continue;
    const std::optional<DimensionRecord> dimension = document.store.findDimension(id);
    // Type 2 is the angular case, and points read with the dimension are enough for it. Failing
    // those, only a source of the dimension kind will do; a source of another kind is refused like
    // none at all.
    if (!dimension || dimension->dimensionType != 2 || dimension->hasSourcePoints) continue;
    const auto source = document.store.cadSource(id);
    if (!source || source->kind != CadSourceKind::kDimension)
      throw std::runtime_error("Angular DIMENSION has no definition points for DXF export");
  }
}

// Stops at the first offending value. Hatches, OLE objects and attribute tags are reported by
// entity id, layers and linetypes by the name itself.
void checkDxfLineBreaks(const Document& document) {
  for (const LayerRecord& layer : document.layers.records()) {
    if (hasDxfLineBreak(layer.name)) refuseLineBreak("LAYER", layer.name);
    if (hasDxfLineBreak(layer.linetype)) refuseLineBreak("LTYPE", layer.linetype);
  }
  for (const std::uint64_t id : dxfEntityIds(document.store)) {
    // Texts write their line breaks as paragraph codes.
    if (document.store.textRecord(id) != nullptr) continue;
    if (const SurfaceMaterial* material = document.store.surfaceHatch(id);
        material && hasDxfLineBreak(material->patternName)) {
      refuseLineBreak("HATCH", std::to_string(id));
    }
    const auto source = document.store.cadSource(id);
    if (!source || source->kind != CadSourceKind::kOleObject || !source->payload) continue;
    const CadPayload& payload = *source->payload;
    // Reads the length without testing it against the payload size, so the payload must already
    // have passed checkOlePayload. The name starts at 57 + 4 = 61 and has no terminator, hence the
    // view with an explicit length.
    const std::size_t nameLength = loadU32Le(payload.data() + kOleNameLengthOffset);
    const auto* name = reinterpret_cast<const char*>(payload.data()) + kOleNameLengthOffset + 4;
    if (hasDxfLineBreak(std::string_view(name, nameLength)))
      refuseLineBreak("OLE2FRAME", std::to_string(id));
  }
  for (const BlockDefinition& definition : document.blocks.definitions()) {
    for (const BlockComponent& component : definition.components) {
      // Only entity components are tested for their tag, and the message gives the id of the
      // component's entity.
      if (component.kind == kBlockComponentEntity && hasDxfLineBreak(component.attributeTag))
        refuseLineBreak("ATTDEF", std::to_string(component.entityId));
    }
  }
}

}  // namespace kv
