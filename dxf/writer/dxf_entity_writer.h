// One entity of a document as DXF groups: LINE, LWPOLYLINE, SPLINE, CIRCLE, ARC, ELLIPSE, SOLID,
// WIPEOUT, HATCH (or boundary polylines, with the hatch LINEs of a pattern known only by its
// segments), POINT, DIMENSION, MTEXT, TEXT, ATTDEF, 3DFACE, RAY, XLINE and OLE2FRAME. What cannot
// be written without loss is refused with a runtime error.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace kv {

class Document;
struct CadEntitySource;
struct DxfEntityHeadCache;
struct EntityStyle;

// Most hatch lines one surface may carry into the file; more would be lost to the cap.
inline constexpr std::uint64_t kMaxDxfHatchSegments = 250000;
// MTEXT group values longer than this are split into 3 groups.
inline constexpr std::size_t kMaxDxfMtextChunkBytes = 240;

// attdefTag is non-empty only for an attribute definition of a block.
void writeDxfEntity(std::ostream& out, const Document& document, std::uint64_t entityId,
                    const EntityStyle& style, DxfEntityHeadCache& cache,
                    std::string_view attdefTag);
// Groups code, code + 10 and code + 20: the placed x and y and the stored z at the offset.
void writeDxfSourcePoint(const CadEntitySource& source, std::ostream& out, std::uint64_t offset,
                         int code);

}  // namespace kv
