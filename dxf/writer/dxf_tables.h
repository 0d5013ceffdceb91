// The TABLES section of the DXF export: LAYER, LTYPE, STYLE, DIMSTYLE and BLOCK_RECORD, built
// from what the layers and entities use so every name an entity refers to has its record.
#pragma once

#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "dxf/writer/dxf_dim_style_groups.h"

namespace kv {

class Document;
class DxfHandleContext;
struct BlockDefinition;
struct DimStyleRecord;
struct LayerRecord;

// STYLE name to the handle written for its record; a later record of one name replaces it.
using DxfStyleHandles = std::map<std::string, std::string>;

// Throws the DIMSTYLE and font refusals. Without a context no group 5 and no 340 is written.
// Returns the DIMSTYLE records it derived from the dimensions (none for imported records), which
// the dimensions that differ from them override.
DxfDimStyleSnapshots writeDxfTables(std::ostream& out, std::span<const LayerRecord> layers,
                                    std::span<const BlockDefinition> definitions,
                                    const Document& document, DxfHandleContext* context,
                                    std::span<const DimStyleRecord> importedStyles);

void writeDxfTableHandle(std::ostream& out, DxfHandleContext* context);
void writeDxfStyleRecord(std::ostream& out, DxfHandleContext* context, DxfStyleHandles& handles,
                         const std::string& name, std::string_view fontFile);
// Group 340 names the LAYOUT of a layout's record; an empty layoutHandle writes none.
void writeDxfBlockRecord(std::ostream& out, std::string_view name, std::string_view handle,
                         std::string_view layoutHandle = {});

}  // namespace kv
