// The drawing tables of a staged DWG in a document: layers, DIMSTYLE rows, linetype scales, and
// the attribute values that placed blocks take from the staged INSERTs.
#include <cmath>
#include <optional>
#include <utility>

#include "document/document.h"
#include "dwg/materialize/dwg_materialize.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"

namespace kv {
namespace {

// NaN, infinities, zero, negative values and anything up to 1e-12 become 1.0, while 0.5 passes
// unchanged.
double usableLinetypeScale(double value) {
  return std::isfinite(value) && value > 1e-12 ? value : 1.0;
}

// The document layer of a staged layer, created when missing; names that differ only in case
// share one layer, whose properties the later staged layer sets.
bool applyStagedLayer(const DwgStagedLayer& staged, LayerTable& layers, std::uint32_t& id,
                      std::string* error) {
  // Layer "0" has the fixed id 0, so it needs neither a lookup nor a creation that could fail.
  if (staged.name == "0") {
    id = 0;
  } else if (const std::optional<std::uint32_t> found = layers.findIdByName(staged.name)) {
    id = *found;
  } else if (const std::optional<std::uint32_t> made = layers.ensureLayer(staged.name)) {
    id = *made;
  } else {
    if (error != nullptr) *error = "failed creating DWG layer: " + staged.name;
    return false;
  }
  // Only the low 24 bits are kept as colour: 0xC3112233 is stored as 0x112233.
  layers.setLayerColor(id, staged.colour & 0xFFFFFF);
  // The setters refuse to switch the current layer off or freeze it, which is what is wanted.
  layers.setLayerOn(id, true);
  layers.setLayerFrozen(id, false);
  // The staged states go on after the layer was switched on and thawed, so a layer reached twice
  // does not keep the off or frozen state of the earlier staged layer.
  layers.setLayerOn(id, staged.on);
  layers.setLayerFrozen(id, staged.frozen);
  layers.setLayerLocked(id, staged.locked);
  layers.setLayerPlottable(id, staged.plot);
  // With an empty name the layer keeps the linetype it already has, which for a shared layer may
  // come from an earlier staged one.
  if (!staged.linetypeName.empty()) layers.setLayerLinetype(id, staged.linetypeName);
  return true;
}

}  // namespace

// Replaces the document's layers, dimension styles and linetype scales and drops its layout
// viewports. The old tables are cleared first, so after a false return the document holds neither
// the old tables nor a complete new set. The ids handed out run parallel to the staged layers.
bool applyStagedDwgTables(const DwgStagingDocument& staging, Document& document,
                          std::vector<std::uint32_t>* layerIds, std::string* error) {
  LayerTable& layers = document.layers;
  layers.reset();
  document.dimStyleTable.clear();
  document.dimStyleTable.reserve(staging.dimStyles.size());
  for (const DwgStagedDimStyle& style : staging.dimStyles) {
    document.dimStyleTable.push_back(
        {style.name, style.handle, style.textStyleName, style.textStyleFontPath, style.variables});
  }
  document.layoutViewports.clear();
  document.ltScale = usableLinetypeScale(staging.linetypeScale);
  document.celtScale = usableLinetypeScale(staging.entityLinetypeScale);
  document.pointDisplay = staging.pointDisplay;

  // Entry i belongs to staged layer i. Two staged layers named "Wall" and "WALL" get the same id
  // in their two entries.
  std::vector<std::uint32_t> ids(staging.layers.size(), 0);
  for (std::size_t i = 0; i < staging.layers.size(); ++i) {
    if (!applyStagedLayer(staging.layers[i], layers, ids[i], error)) return false;
  }

  // The source metadata is written to a copy of the finished table, so the live table takes it
  // only through assignValidated, all at once.
  LayerTable prepared(layers);
  std::vector<LayerRecord>& records = prepared.mutableRecords();
  for (std::size_t i = 0; i < staging.layers.size(); ++i) {
    // The copy's id index still holds: its records have not been moved.
    const LayerRecord* found = prepared.findById(ids[i]);
    if (found == nullptr) continue;
    const DwgStagedLayer& staged = staging.layers[i];
    // The position of the found record is its distance from the start of the vector. This works
    // only while nothing adds or removes records between the two lookups.
    LayerRecord& record = records[static_cast<std::size_t>(found - records.data())];
    record.sourceAci = staged.sourceAci;
    record.sourceTrueColor = staged.sourceTrueColour;
    record.sourceLineweight = staged.sourceLineweight;
    record.sourceTransparency = staged.sourceTransparency;
    record.sourcePlotStyleHandle = staged.sourcePlotStyleHandle;
  }
  if (!layers.assignValidated(std::move(prepared), layers.currentLayerId())) {
    if (error != nullptr) *error = "Invalid DWG layer metadata";
    return false;
  }
  // The caller's vector is written on success only, so a failed call leaves it as it was.
  if (layerIds != nullptr) *layerIds = std::move(ids);
  return true;
}

// Gives one map per staged block, from attribute tag to the text entity that defines it. The maps
// point into staging.entities, so they are valid only while that vector lives and is not resized.
DwgDefinitionTagMaps buildDwgDefinitionTagMaps(const DwgStagingDocument& staging) {
  DwgDefinitionTagMaps maps(staging.blocks.size());
  for (const DwgStagedEntity& entity : staging.entities) {
    const bool isText = entity.type == static_cast<std::uint8_t>(DwgStagedType::Text) ||
                        entity.type == static_cast<std::uint8_t>(DwgStagedType::MText);
    if (!isText || !entity.attributeDefinition || entity.attributeTag.empty()) continue;
    if (entity.ownerDefinition < 0 ||
        static_cast<std::size_t>(entity.ownerDefinition) >= maps.size())
      continue;
    // The first definition of a tag within a block wins; a later one with the same tag is ignored.
    maps[static_cast<std::size_t>(entity.ownerDefinition)].try_emplace(entity.attributeTag,
                                                                       &entity);
  }
  return maps;
}

// Returns one value per staged attribute, in the same order. A transform that is already staged is
// used as it is; otherwise one is computed from the tag's definition. When neither works, the
// value is still returned, just without a placement.
std::vector<BlockAttributeValue> buildInsertAttributes(const DwgStagingDocument& staging,
                                                       const DwgDefinitionTagMaps& tagMaps,
                                                       const DwgStagedEntity& insert) {
  std::vector<BlockAttributeValue> values;
  values.reserve(insert.attributes.size());
  // The sign is tested first, because an index of -1 cast to size_t would become a huge number.
  // When the definition is invalid, only attributes with a staged transform get a placement.
  const bool definitionValid =
      insert.definitionIndex >= 0 &&
      static_cast<std::size_t>(insert.definitionIndex) < staging.blocks.size() &&
      static_cast<std::size_t>(insert.definitionIndex) < tagMaps.size();
  for (const DwgStagedAttribute& attribute : insert.attributes) {
    BlockAttributeValue& value = values.emplace_back();
    value.tag = attribute.tag;
    value.value = attribute.value;
    value.invisible = attribute.invisible ? 1 : 0;
    if (attribute.hasTransform) {
      value.hasPlacement = 1;
      value.placement = attribute.transform;
      continue;
    }
    if (!attribute.hasPlacement || !definitionValid) continue;
    const auto definition = static_cast<std::size_t>(insert.definitionIndex);
    const auto found = tagMaps[definition].find(attribute.tag);
    if (found == tagMaps[definition].end()) continue;
    // The insert is const, so the computed transform goes into a copy and is read back from there.
    DwgStagedAttribute placed = attribute;
    if (computeAttributeTransform(insert, staging.blocks[definition].basePoint, *found->second,
                                  placed)) {
      value.hasPlacement = 1;
      value.placement = placed.transform;
    }
  }
  return values;
}

}  // namespace kv
