// Entity records of the native drawing file: the style block and the body of each entity kind,
// the body length the writer announces, and the bounded reader that rebuilds the entity.
#pragma once

#include <cstdint>

namespace kv {

class GeometryStore;
struct BinaryRecordReader;
struct BinaryRecordWriter;

// The body length (style block included) of the entity's record. Throws std::runtime_error
// for an entity the format cannot carry or the reader would refuse.
std::uint32_t kvbinEntityBodyLength(const GeometryStore& store, std::uint64_t id);

// The 16-bit style extension word of the entity's record header.
std::uint16_t kvbinStyleExtensionWord(const GeometryStore& store, std::uint64_t id);

// Writes the style block and the body of the entity.
void writeKvbinEntity(BinaryRecordWriter& writer, const GeometryStore& store, std::uint64_t id);

// Reads one body of bodyLength bytes, adds the entity to the store and moves it to entityId.
void readKvbinEntity(BinaryRecordReader& reader, GeometryStore& store, std::uint8_t kind,
                     std::uint64_t entityId, std::uint32_t bodyLength, std::uint16_t styleWord);

}  // namespace kv
