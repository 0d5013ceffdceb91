// The optional tail of an entity body that carries what the style block has no room for: the
// lineweight. Readers skip what a body holds beyond the fields they know, so an older reader reads
// the entity as by layer, as every body without the tail is.
#pragma once

#include <cstdint>

#include "core/store/entity_style.h"

namespace kv {

struct BinaryRecordReader;
struct BinaryRecordWriter;

// The tag "LWT1", the lineweight code and three zero bytes.
inline constexpr std::uint64_t kKvbinStyleTailBytes = 8;

// 0 for a style by layer, which needs no tail, else kKvbinStyleTailBytes.
std::uint64_t kvbinStyleTailBytes(const EntityStyle& style);
// Writes the tail when the style needs one.
void writeKvbinStyleTail(BinaryRecordWriter& writer, const EntityStyle& style);
// Reads the tail when the bytesLeft bytes at the reader open with one, into style; bytes of
// anything else may be consumed, as the caller skips the rest of the body anyway. Throws
// std::runtime_error "invalid KVBIN06 lineweight" for a code no writer makes.
void readKvbinStyleTail(BinaryRecordReader& reader, std::uint64_t bytesLeft, EntityStyle& style);
// Sets the style's lineweight to a stored code; throws as readKvbinStyleTail does for a code no
// writer makes, leaving the style as it was.
void setKvbinLineweight(EntityStyle& style, std::uint8_t code);

}  // namespace kv
