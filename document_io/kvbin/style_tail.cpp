/*
 * Stores an entity's lineweight code as a tagged tail, written only when the style's DXF
 * lineweight is not by layer, and on reading checks the code before it reaches the style.
 */
#include "document_io/kvbin/style_tail.h"

#include <stdexcept>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/kvbin_layout.h"

namespace kv {

std::uint64_t kvbinStyleTailBytes(const EntityStyle& style) {
  // The writer asks this same function, so a length counted with it matches the bytes written.
  return dxfLineweight(style) != kLineweightByLayer ? kKvbinStyleTailBytes : 0;
}

void writeKvbinStyleTail(BinaryRecordWriter& writer, const EntityStyle& style) {
  if (kvbinStyleTailBytes(style) == 0) return;
  writer.writeU32(kKvbinStyleTailTag);
  writer.writeU8(style.lineweight);
  writer.writeU8(0);
  writer.writeU16(0);
}

void readKvbinStyleTail(BinaryRecordReader& reader, std::uint64_t bytesLeft, EntityStyle& style) {
  // Too few bytes leave the reader where it was; a different tag has consumed four.
  if (bytesLeft < kKvbinStyleTailBytes || reader.readU32() != kKvbinStyleTailTag) return;
  const std::uint8_t code = reader.readU8();
  reader.readU8();
  reader.readU16();
  setKvbinLineweight(style, code);
}

void setKvbinLineweight(EntityStyle& style, std::uint8_t code) {
  EntityStyle read = style;
  read.lineweight = code;
  // Every code the writer makes reads back as itself.
  if (lineweightCode(dxfLineweight(read)) != code)
    throw std::runtime_error("invalid KVBIN06 lineweight");
  style = read;
}

}  // namespace kv
