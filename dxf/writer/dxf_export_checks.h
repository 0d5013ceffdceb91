// Checks that run before a DXF export creates any file: CAD sources that the file cannot carry,
// dimension style data, and text values that would break the group stream.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "core/store/dimension_metadata.h"
#include "dxf/writer/dxf_dim_style_groups.h"

namespace kv {

// Where an OLE payload holds its application name's u32 length, after the 57-byte fixed part.
inline constexpr std::size_t kOleNameLengthOffset = 57;

class Document;
struct CadEntitySource;

// True for a spatial-metadata source whose last planar flag is 1 and whose points, normals,
// elevation and thickness stay in the drawing plane; false for every other kind.
bool hasPlanarTextExtension(const CadEntitySource& source);

// Offers one dimension's style snapshot (its own text rotation ignored) under its style name:
// a default held value yields. Other differences are the later dimension's own overrides, except
// in the text width factor, which no override carries, and in arrow blocks of which one is not
// among arrowBlocks: two non-default values that differ there refuse the export.
void offerDxfDimStyleSnapshot(std::map<std::string, DimensionMetadata>& styles,
                              const std::string& name, DimensionMetadata metadata,
                              const DxfArrowBlockHandles& arrowBlocks);

// Text, layer, linetype and OLE application names holding CR or LF would split a group value
// into two lines; refused with "DXF group value contains a line break: " + kind + " " + name.
void checkDxfLineBreaks(const Document& document);

// An angular DIMENSION without its CAD source needs the definition points read with it:
// "Angular DIMENSION has no definition points for DXF export".
void checkDxfDimensionPoints(const Document& document);

}  // namespace kv
