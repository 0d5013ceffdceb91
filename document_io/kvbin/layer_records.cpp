// Layer records of the native drawing file.
#include "document_io/kvbin/layer_records.h"

#include <stdexcept>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/record_bounds.h"

namespace kv {

namespace {

// Fixed bytes of a record after its length field: id, state, colour, tag, attribute word,
// flag, lineweight, byte and the three string length fields.
constexpr std::uint64_t kLayerFixedBytes = 34;
// Bytes of the metadata tail before its string: tag, attribute, flag, lineweight, byte, length.
constexpr std::uint64_t kLayerTailHeadBytes = 14;
// Bits of the state word, used by both writer and reader; a changed value would misread files
// already saved. A layer that is on and plotted, neither frozen nor locked, gives 0x9.
constexpr std::uint32_t kStateOn = 0x1;
constexpr std::uint32_t kStateFrozen = 0x2;
constexpr std::uint32_t kStateLocked = 0x4;
constexpr std::uint32_t kStatePlotted = 0x8;

}  // namespace

// Adds the three string lengths to the fixed bytes. The name "Walls" with linetype "Continuous"
// and an empty plot style handle has length 34 + 5 + 10 = 49, and the result is 53 with the length
// field.
std::uint64_t kvbinLayerRecordSize(const LayerRecord& layer) {
  if (layer.name.size() > kKvbinMaxStringBytes || layer.linetype.size() > kKvbinMaxStringBytes ||
      layer.sourcePlotStyleHandle.size() > kKvbinMaxStringBytes) {
    throw std::runtime_error("binary string too large");
  }
  const std::uint64_t length = kLayerFixedBytes + layer.name.size() + layer.linetype.size() +
                               layer.sourcePlotStyleHandle.size();
  // The reader refuses longer records, so such a layer must not be saved.
  if (length > kKvbinMaxLayerRecordBytes) {
    throw std::runtime_error("KVBIN06 layer record exceeds 16 MiB");
  }
  return 4 + length;
}

// The size call also checks the limits, so a layer that is too large throws before any of its
// bytes are written. The 4 is taken off because the stored length does not count its own field.
void writeKvbinLayer(BinaryRecordWriter& writer, const LayerRecord& layer) {
  const std::uint64_t length = kvbinLayerRecordSize(layer) - 4;
  writer.writeU32(static_cast<std::uint32_t>(length));
  writer.writeU32(layer.id);
  std::uint32_t state = 0;
  if (layer.isOn) state |= kStateOn;
  if (layer.isFrozen) state |= kStateFrozen;
  if (layer.isLocked) state |= kStateLocked;
  if (layer.isPlottable) state |= kStatePlotted;
  writer.writeU32(state);
  writer.writeU32(layer.color);
  writer.writeString(layer.name);
  writer.writeString(layer.linetype);
  writer.writeU32(kKvbinLayerTag);
  // Negative values survive the unsigned field: -1 is stored as 0xFFFF and the reader's cast to a
  // signed 16-bit number gives -1 again. The lineweight works the same way.
  writer.writeU16(static_cast<std::uint16_t>(layer.sourceAci));
  writer.writeU8(layer.sourceTrueColor ? 1 : 0);
  writer.writeU16(static_cast<std::uint16_t>(layer.sourceLineweight));
  writer.writeU8(layer.sourceTransparency);
  writer.writeString(layer.sourcePlotStyleHandle);
}

LayerRecord readKvbinLayer(BinaryRecordReader& reader) {
  const std::uint32_t length = reader.readU32();
  if (length < kKvbinMinLayerRecordBytes || length > kKvbinMaxLayerRecordBytes) {
    throw std::runtime_error("invalid KVBIN06 layer record length");
  }
  // Taken after the length field, so that the bytes used can be compared directly with the length.
  const std::uint64_t start = reader.bytesRead;
  LayerRecord layer;
  layer.id = reader.readU32();
  const std::uint32_t state = reader.readU32();
  layer.isOn = (state & kStateOn) != 0;
  layer.isFrozen = (state & kStateFrozen) != 0;
  layer.isLocked = (state & kStateLocked) != 0;
  layer.isPlottable = (state & kStatePlotted) != 0;
  layer.color = reader.readU32();
  layer.name = reader.readString(kKvbinMaxStringBytes);
  layer.linetype = reader.readString(kKvbinMaxStringBytes);
  std::uint64_t used = reader.bytesRead - start;
  // The strings carry their own lengths and could run past the record's end into the next one.
  if (used > length) throw std::runtime_error("KVBIN06 layer record overflow");
  if (used < length) {
    // A remainder of 1 to 13 bytes cannot hold the tail's fixed fields.
    if (length - used < kLayerTailHeadBytes) {
      throw std::runtime_error("KVBIN06 layer metadata truncated");
    }
    if (reader.readU32() != kKvbinLayerTag) {
      throw std::runtime_error("Unsupported layer metadata tail");
    }
    layer.sourceAci = static_cast<std::int16_t>(reader.readU16());
    layer.sourceTrueColor = reader.readU8() != 0;
    layer.sourceLineweight = static_cast<std::int16_t>(reader.readU16());
    layer.sourceTransparency = reader.readU8();
    layer.sourcePlotStyleHandle = reader.readString(kKvbinMaxStringBytes);
    used = reader.bytesRead - start;
    if (used > length) throw std::runtime_error("KVBIN06 layer metadata overflow");
    // Skips whatever follows the known fields, so a longer tail still reads and the next record
    // starts at the right byte.
    skipBytes(reader, length - used);
  }
  return layer;
}

}  // namespace kv
