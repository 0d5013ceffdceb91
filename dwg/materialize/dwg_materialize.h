// Turning a staged DWG drawing into native document content: its tables alone, or everything
// (DwgSemanticStore::materializeInto), with the attribute values handed to placed blocks.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/blocks/block_records.h"

namespace kv {

class Document;
struct DwgStagedEntity;
struct DwgStagingDocument;

// INSERT array cells one materialisation makes at most, as many as a staging file may hold
// entities: every cell becomes an instance or a component.
inline constexpr std::uint64_t kMaxMaterializedArrayCells = 5000000;

// Per staged definition: attribute tag to the first TEXT or MTEXT member that defines it.
using DwgDefinitionTagMaps = std::vector<std::unordered_map<std::string, const DwgStagedEntity*>>;

DwgDefinitionTagMaps buildDwgDefinitionTagMaps(const DwgStagingDocument& staging);

// Puts the staged layers, DIMSTYLE rows and linetype scales into the document (clearing its
// layout viewports); layerIds (when given) receives the document layer id of every staged layer.
// False with the reason in error (when given); the layer table may then hold the layers made.
bool applyStagedDwgTables(const DwgStagingDocument& staging, Document& document,
                          std::vector<std::uint32_t>* layerIds, std::string* error);

// The attribute values of one INSERT, placed through the attribute definitions of the
// definition it inserts when they carry no placement of their own.
std::vector<BlockAttributeValue> buildInsertAttributes(const DwgStagingDocument& staging,
                                                       const DwgDefinitionTagMaps& tagMaps,
                                                       const DwgStagedEntity& insert);

}  // namespace kv
