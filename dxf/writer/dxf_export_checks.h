// Checks that run before a DXF export creates any file: CAD sources that the file cannot carry,
// dimension style data, and text values that would break the group stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/store/dimension_metadata.h"
#include "dxf/writer/dxf_dim_style_groups.h"

namespace kv {

// Where an OLE payload holds its application name's u32 length, after the 57-byte fixed part.
inline constexpr std::size_t kOleNameLengthOffset = 57;

class Document;
struct CadEntitySource;
enum class EntityKind : std::uint8_t;

// Why the DXF export cannot carry a spatial-metadata source of an entity of this kind, or empty
// when it can. It can when the source says its content is planar, or names the plane it lies in
// (a normal, an elevation, a thickness) for a text or a curve with its frame, which are written
// in that plane, provided the plane is not seen edge-on; no other point may leave the plane.
std::string dxfSpatialSourceProblem(const CadEntitySource& source, EntityKind kind);
// Throws "DXF cannot hold the 3D source of <kind> entity <id>: <problem>; save KVBIN." for a
// source with a problem.
void checkDxfSpatialSource(const CadEntitySource& source, EntityKind kind, std::uint64_t id);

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
