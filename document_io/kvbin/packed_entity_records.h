// The entity section of the native file in its packed layout: the distinct entity styles once,
// the capacities the reader reserves, then one record per entity holding its kind, a byte of
// flags, its length, the step from the previous id and the style index only where they change,
// and the body in packed values (see packed_values.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/store/geometry_store.h"
#include "document_io/kvbin/entity_records.h"

namespace kv {

struct BinaryRecordReader;
struct BinaryRecordWriter;

// An entity style as the file holds it: what the style block, the style word and the lineweight
// of a fixed-layout record hold.
struct KvbinPackedStyle {
  KvbinStyleBlock block;
  std::uint16_t word = 0;
  std::uint8_t lineweight = 0;

  friend bool operator==(const KvbinPackedStyle&, const KvbinPackedStyle&) = default;
};

// Bytes of one style of the style table.
inline constexpr std::uint64_t kKvbinPackedStyleBytes = 15;
// Bytes of the smallest record: kind, flags and a length of 0.
inline constexpr std::uint64_t kKvbinPackedRecordMinBytes = 3;

// Flags of a packed record. The low two say what precedes the body; the others belong to the
// kind and are named with it.
inline constexpr std::uint8_t kPackedIdStep = 0x01;    // a count: id = previous id + 1 + count
inline constexpr std::uint8_t kPackedStyleSet = 0x02;  // a count: the style's table index
// The points of a line, a point, a dimension or a text's position in grid steps (see
// packed_points.h).
inline constexpr std::uint8_t kPackedOnGrid = 0x04;
inline constexpr std::uint8_t kPackedPathClosed = 0x04;
inline constexpr std::uint8_t kPackedPathVertices = 0x08;
inline constexpr std::uint8_t kPackedPathSpline = 0x10;
inline constexpr std::uint8_t kPackedDimensionNamed = 0x08;  // type, angle, style, override
inline constexpr std::uint8_t kPackedDimensionMetadata = 0x10;
inline constexpr std::uint8_t kPackedTextMultiline = 0x08;
inline constexpr std::uint8_t kPackedTextSlant = 0x10;
inline constexpr std::uint8_t kPackedTextAlignment = 0x20;
inline constexpr std::uint8_t kPackedTextFont = 0x40;  // else the font of the text before
// Columns of a polyline's vertices besides their points; a column left out is all zeros.
inline constexpr std::uint8_t kPackedVertexBulges = 0x01;
inline constexpr std::uint8_t kPackedVertexWidths = 0x02;

// What the writer settles before the first byte: the style table, each entity's index in it,
// the capacities, and the most bytes the section can take.
struct KvbinPackedPlan {
  std::vector<KvbinPackedStyle> styles;
  std::vector<std::uint32_t> styleIndices;  // one per id, in id order
  GeometryStore::ImportCounts capacities;
  std::uint64_t maxBytes = 0;
};

// Checks every entity the way the reader will and plans the section for the ids (ascending).
// Throws the fixed-layout writer's std::runtime_error for an entity the file cannot carry.
KvbinPackedPlan planKvbinPackedEntities(const GeometryStore& store,
                                        std::span<const std::uint64_t> ids);

// Writes the section; nothing at all for no ids.
void writeKvbinPackedEntities(BinaryRecordWriter& writer, const GeometryStore& store,
                              std::span<const std::uint64_t> ids, const KvbinPackedPlan& plan);

// Reads the section of `count` entities into the store, which must be empty.
void readKvbinPackedEntities(BinaryRecordReader& reader, GeometryStore& store, std::uint32_t count);

}  // namespace kv
