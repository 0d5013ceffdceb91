/*
 * Carries the parsed LAYER records into the document's layer table and leaves the session a map
 * from upper-cased name to layer id. A record is first resolved to an id, and its state and colour
 * go in through the table's setters. The file's raw values are then written into a copy of that
 * table, which replaces it only if it passes validation. The second step finds its layers through
 * the ids the first one stored, so their order matters.
 */
#include "dxf/import/dxf_import_layers.h"

#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "core/layers/layer_table.h"
#include "core/text/ascii_upper.h"
#include "dxf/aci_color.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

// Falls back to 0, the id of layer "0", when the table makes no layer for the name.
std::uint32_t layerIdFor(LayerTable& layers, const std::string& name) {
  if (name == "0") return 0;
  if (const auto existing = layers.findIdByName(name)) return *existing;
  return layers.ensureLayer(name).value_or(0);
}

void applyLayerState(LayerTable& layers, std::uint32_t id, const DxfLayerRecord& record) {
  // The current layer stays on and thawed; the table refuses those two changes for it.
  if (id != layers.currentLayerId()) {
    layers.setLayerOn(id, record.colorIndex >= 0);
    layers.setLayerFrozen(id, (record.flags & 1) != 0);
  }
  layers.setLayerLocked(id, (record.flags & 4) != 0);
  layers.setLayerPlottable(id, record.plottable);
  if (!record.linetype.empty()) layers.setLayerLinetype(id, record.linetype);
  // The sign only says on or off, so -3 is switched off above and still takes colour 3 here.
  // Widening comes first because the smallest 32-bit value has no 32-bit absolute value. An index
  // above 256, such as 300, becomes 0.
  const std::int64_t index = std::llabs(static_cast<std::int64_t>(record.colorIndex));
  const std::uint32_t rgb = record.hasTrueColor
                                ? record.trueColor
                                : aciToRgb(index > 256 ? 0 : static_cast<std::int32_t>(index));
  layers.setLayerColor(id, rgb & 0xFFFFFFu);
}

void applySourceValues(LayerRecord& layer, const DxfLayerRecord& record) {
  // Outside -255 to 255 the stored code is -32768, which no accepted code can equal.
  layer.sourceAci = record.colorIndex >= -255 && record.colorIndex <= 255
                        ? static_cast<std::int16_t>(record.colorIndex)
                        : std::int16_t{-32768};
  layer.sourceTrueColor = record.hasTrueColor;
  layer.sourceLineweight = record.lineweight >= -3 && record.lineweight <= 211
                               ? static_cast<std::int16_t>(record.lineweight)
                               : std::int16_t{-3};
  layer.sourceTransparency = static_cast<std::uint8_t>(record.transparency & 0xFF);
  layer.sourcePlotStyleHandle = record.plotStyle;
}

}  // namespace

void importDxfLayers(DxfImportSession& session) {
  LayerTable& layers = session.document.layers;
  const std::vector<DxfLayerRecord>& records = session.parsed->layers;
  for (const DxfLayerRecord& record : records) {
    const std::uint32_t id = layerIdFor(layers, record.name);
    session.layerIds[asciiUpperCopy(record.name)] = id;
    applyLayerState(layers, id, record);
  }
  if (records.empty()) return;

  // Copied after the loop above, so the replacement carries the states and colours just set.
  LayerTable prepared = layers;
  std::vector<LayerRecord>& copies = prepared.mutableRecords();
  std::unordered_map<std::uint32_t, std::size_t> positionById;
  for (std::size_t i = 0; i < copies.size(); ++i)
    positionById.emplace(copies[i].id, i);
  for (const DxfLayerRecord& record : records) {
    const auto id = session.layerIds.find(asciiUpperCopy(record.name));
    if (id == session.layerIds.end()) continue;
    const auto position = positionById.find(id->second);
    if (position != positionById.end()) applySourceValues(copies[position->second], record);
  }
  const std::uint32_t current = layers.currentLayerId();
  if (!layers.assignValidated(std::move(prepared), current))
    throw std::runtime_error("Invalid imported layer metadata");
}

}  // namespace kv
