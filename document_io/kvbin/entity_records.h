// Entity records of the native drawing file: the style block and the body of each entity kind,
// the body length the writer announces, and the bounded reader that rebuilds the entity.
#pragma once

#include <cstdint>

#include "core/store/entity_records.h"

namespace kv {

class GeometryStore;
struct BinaryRecordReader;
struct BinaryRecordWriter;

// The body length (style block included) of the entity's record. Throws std::runtime_error
// for an entity the format cannot carry or the reader would refuse.
std::uint32_t kvbinEntityBodyLength(const GeometryStore& store, std::uint64_t id);

// Writes the style block and the body of the entity.
void writeKvbinEntity(BinaryRecordWriter& writer, const GeometryStore& store, std::uint64_t id);

// The style block that opens every entity body, as stored.
struct KvbinStyleBlock {
  std::uint32_t color = 0;
  std::uint32_t layer = 0;
  std::uint16_t flags = 0;
  std::uint16_t linetype = 0;

  friend bool operator==(const KvbinStyleBlock&, const KvbinStyleBlock&) = default;
};

// The style block and the 16-bit style extension word of the record header that the style is
// written as.
KvbinStyleBlock kvbinStyleBlock(const EntityStyle& style);
std::uint16_t kvbinStyleWord(const EntityStyle& style);

// The entity style of a stored style block under the record header's style extension word.
// Throws std::runtime_error "invalid entity style metadata" for reserved bits in the word.
EntityStyle kvbinEntityStyle(const KvbinStyleBlock& block, EntityKind kind, std::uint16_t word);

// The limits of a stored spline's degree and control points, the knots following from them.
// Throws std::runtime_error "invalid KVBIN06 NURBS payload dimensions".
void checkKvbinSplineCounts(std::uint32_t degree, std::uint64_t controlCount);
// The limits of a stored dimension's scale and source style options. Throws std::runtime_error
// "Invalid DIM4 DIMSCALE" or "Invalid DIM4 source DIMSTYLE option".
void checkKvbinDimensionScale(const DimensionMetadata& meta);

// Throws the error of an entity whose stored id is 0 or already taken.
[[noreturn]] void failStoredEntityId();

// Reads one body of bodyLength bytes, adds the entity to the store and moves it to entityId.
void readKvbinEntity(BinaryRecordReader& reader, GeometryStore& store, std::uint8_t kind,
                     std::uint64_t entityId, std::uint32_t bodyLength, std::uint16_t styleWord);

}  // namespace kv
