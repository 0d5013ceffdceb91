// The clip boundary, attribute values and insert style of instances and components.
#include "document_io/kvbin/insert_tail.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/record_bounds.h"

namespace kv {

namespace {

// State, shape, inverted, a zero byte and the vertex count; the attribute count follows the
// vertices.
constexpr std::uint64_t kTailHeadBytes = 8;
// An x and a y, each an f64. The 64-bit type also keeps the product with a 32-bit vertex count
// from wrapping.
constexpr std::uint64_t kClipVertexBytes = 16;
// One attribute value without its strings: two string lengths, placement flag, six f64.
constexpr std::uint64_t kAttributeFixedBytes = 57;
// The attribute flags' tag and count, and the flag a value marked invisible has.
constexpr std::uint64_t kAttributeFlagsHeadBytes = 8;
// Only this bit of a flag byte has a meaning here; the writer leaves the others zero and the
// reader ignores them.
constexpr std::uint8_t kAttributeInvisibleBit = 1;

[[noreturn]] void fail(std::string_view prefix, std::string_view owner, std::string_view what) {
  throw std::runtime_error(std::string(prefix) + std::string(owner) + std::string(what));
}

// An unresolved boundary keeps no polygon: the reader rebuilds it as refused.
std::size_t savedClipVertices(const XclipBoundary& clip) {
  return clip.state == kXclipUnresolved ? 0 : clip.polygon.size();
}

}  // namespace

// A disabled clip still needs the tail if it is inverted or keeps a polygon, since leaving the
// tail out would lose both.
bool kvbinInsertTailNeeded(const XclipBoundary& clip,
                           const std::vector<BlockAttributeValue>& attributes) {
  return !attributes.empty() || clip.state != kXclipDisabled || clip.inverted != 0 ||
         !clip.polygon.empty();
}

// Checks the limits and adds up the size in one pass. writeKvbinInsertTail repeats none of these
// checks, so this has to run first for the same clip and attributes.
std::uint64_t kvbinInsertTailBytes(const XclipBoundary& clip,
                                   const std::vector<BlockAttributeValue>& attributes,
                                   std::string_view owner) {
  if (clip.state > kXclipUnresolved || clip.shape > kXclipGeneral || clip.inverted > 1) {
    fail("invalid KVBIN06 ", owner, " clip");
  }
  // The limit applies to the vertices that will be stored, so an unresolved clip passes whatever
  // its polygon holds.
  if (savedClipVertices(clip) > kMaxXclipVertices) {
    fail("KVBIN06 ", owner, " clip vertex limit exceeded");
  }
  if (attributes.size() > kKvbinMaxAttributeValues) {
    fail("KVBIN06 ", owner, " attribute limit exceeded");
  }
  // The final 4 is the attribute count. A clip with three stored vertices and no attributes takes
  // 8 + 48 + 4 = 60 bytes; an attribute with a 3-byte tag and a 5-byte value adds 57 + 8 = 65.
  std::uint64_t bytes = kTailHeadBytes + savedClipVertices(clip) * kClipVertexBytes + 4;
  for (const BlockAttributeValue& attribute : attributes) {
    for (std::size_t size : {attribute.tag.size(), attribute.value.size()}) {
      if (size > kKvbinMaxStringBytes) throw std::runtime_error("binary string too large");
    }
    bytes += kAttributeFixedBytes + attribute.tag.size() + attribute.value.size();
  }
  return bytes;
}

void writeKvbinInsertTail(BinaryRecordWriter& writer, const XclipBoundary& clip,
                          const std::vector<BlockAttributeValue>& attributes) {
  writer.writeU8(clip.state);
  writer.writeU8(clip.shape);
  writer.writeU8(clip.inverted);
  writer.writeU8(0);
  // The same helper feeds the length calculation, which keeps the announced size and the written
  // vertices in step.
  const std::size_t vertexCount = savedClipVertices(clip);
  writer.writeU32(static_cast<std::uint32_t>(vertexCount));
  for (std::size_t i = 0; i < vertexCount; ++i) {
    writeF64(writer, clip.polygon[i].x);
    writeF64(writer, clip.polygon[i].y);
  }
  writer.writeU32(static_cast<std::uint32_t>(attributes.size()));
  for (const BlockAttributeValue& attribute : attributes) {
    writer.writeString(attribute.tag);
    writer.writeString(attribute.value);
    writer.writeU8(attribute.hasPlacement ? 1 : 0);
    const AffineFunction2D& p = attribute.placement;
    // The placement is written even when hasPlacement is 0, so that the fixed part of an attribute
    // keeps its size. The order goes row by row and must match the list in readKvbinInsertTail.
    for (double value : {p.m00, p.m01, p.tx, p.m10, p.m11, p.ty})
      writeF64(writer, value);
  }
}

// Guards the reads that follow it, so it must come before them. With a length of 100 and 60 bytes
// consumed, need(40) passes and need(41) throws. Comparing n with the rest, instead of adding it
// to the consumed bytes, avoids overflow for a large n.
void KvbinTailReader::need(std::uint64_t n) const {
  if (length - (reader.bytesRead - start) < n) fail("KVBIN06 ", owner, " tail truncated");
}

// The size is checked against both the string limit and the rest of the tail before the text is
// allocated.
std::string KvbinTailReader::string() const {
  need(4);
  const std::uint32_t size = reader.readU32();
  if (size > kKvbinMaxStringBytes) throw std::runtime_error("invalid binary string length");
  need(size);
  std::string text(size, '\0');
  reader.readBytes(text.data(), size);
  return text;
}

// Appends to attributes without clearing it. readKvbinAttributeFlags compares its count with the
// size of the whole vector, so the vector should start empty if flags are to be read into it.
void readKvbinInsertTail(const KvbinTailReader& tail, XclipBoundary& clip,
                         std::vector<BlockAttributeValue>& attributes) {
  BinaryRecordReader& reader = tail.reader;
  tail.need(kTailHeadBytes);
  const std::uint8_t state = reader.readU8();
  const std::uint8_t shape = reader.readU8();
  const std::uint8_t inverted = reader.readU8();
  reader.readU8();
  if (state > kXclipUnresolved || shape > kXclipGeneral || inverted > 1) {
    fail("invalid KVBIN06 ", tail.owner, " clip");
  }
  const std::uint32_t vertexCount = reader.readU32();
  if (vertexCount > kMaxXclipVertices) {
    fail("KVBIN06 ", tail.owner, " clip vertex limit exceeded");
  }
  // Checked before the polygon is allocated, so a large count in a short tail fails without
  // claiming the memory.
  tail.need(vertexCount * kClipVertexBytes);
  std::vector<Vec2> polygon(vertexCount);
  for (Vec2& vertex : polygon) {
    vertex.x = readF64(reader);
    vertex.y = readF64(reader);
  }
  // Any vertices stored with an unresolved clip have been read by now, which keeps the position
  // right, but they are dropped. Only state, shape and inversion survive.
  if (state == kXclipUnresolved) {
    clip = XclipBoundary{};
    clip.state = kXclipUnresolved;
    clip.shape = shape;
    clip.inverted = inverted;
  } else {
    // The stored shape is range-checked above but not passed on here; the entry is built from the
    // enabled state, the inversion and the polygon.
    clip = makeClipStackEntry(state == kXclipEnabled, inverted != 0, polygon, 1);
  }
  tail.need(4);
  const std::uint32_t attributeCount = reader.readU32();
  if (attributeCount > kKvbinMaxAttributeValues) {
    fail("KVBIN06 ", tail.owner, " attribute limit exceeded");
  }
  // 57 bytes is the least an attribute can take, with both strings empty, so a count the tail
  // cannot hold is refused before the reserve.
  tail.need(static_cast<std::uint64_t>(attributeCount) * kAttributeFixedBytes);
  attributes.reserve(attributeCount);
  for (std::uint32_t i = 0; i < attributeCount; ++i) {
    BlockAttributeValue attribute;
    attribute.tag = tail.string();
    attribute.value = tail.string();
    // The two string lengths, 8 of the 57 bytes, were consumed by tail.string(), leaving 49: the
    // placement flag and six f64.
    tail.need(kAttributeFixedBytes - 8);
    attribute.hasPlacement = reader.readU8() != 0 ? 1 : 0;
    AffineFunction2D& p = attribute.placement;
    for (double* value : {&p.m00, &p.m01, &p.tx, &p.m10, &p.m11, &p.ty})
      *value = readF64(reader);
    attributes.push_back(std::move(attribute));
  }
}

bool kvbinInsertStyleNeeded(const EntityStyle& style) {
  return style != EntityStyle{};
}

void writeKvbinInsertStyle(BinaryRecordWriter& writer, const EntityStyle& style) {
  // The reader refuses a scale that is not finite and positive, so such a value is stored as 1 to
  // keep the record readable.
  const float scale =
      std::isfinite(style.linetypeScale) && style.linetypeScale > 0.0f ? style.linetypeScale : 1.0f;
  writer.writeU32(kKvbinInsertStyleTag);
  writer.writeU32(style.color);
  // The signed layer id travels as its bit pattern: -1 is stored as 0xFFFFFFFF and comes back as
  // -1.
  writer.writeU32(static_cast<std::uint32_t>(style.layerId));
  writer.writeU16(style.flags);
  writer.writeU16(static_cast<std::uint16_t>(style.linetypeCode));
  writer.writeU32(std::bit_cast<std::uint32_t>(scale));
  writer.writeU8(style.plotColorIndex);
  writer.writeU8(style.generatedOutput);
  // Older readers skip these two bytes, and older files hold zero: by layer.
  writer.writeU8(style.lineweight);
  writer.writeU8(0);
}

bool readKvbinInsertStyle(const KvbinTailReader& tail, EntityStyle& style) {
  BinaryRecordReader& reader = tail.reader;
  // Fewer than four bytes left means that the tail ends without a style, which is not an error.
  if (tail.length - (reader.bytesRead - tail.start) < 4) return false;
  // The tag has been consumed even when it does not match, so after this false the reader stands
  // four bytes further on.
  if (reader.readU32() != kKvbinInsertStyleTag) return false;
  tail.need(kKvbinInsertStyleBytes - 4);
  // The fields go into a local first, so a refused block leaves the caller's style unchanged.
  EntityStyle read;
  read.color = reader.readU32();
  read.layerId = static_cast<std::int32_t>(reader.readU32());
  read.flags = reader.readU16();
  read.linetypeCode = static_cast<std::int16_t>(reader.readU16());
  read.linetypeScale = std::bit_cast<float>(reader.readU32());
  read.plotColorIndex = reader.readU8();
  read.generatedOutput = reader.readU8();
  read.lineweight = reader.readU8();
  reader.readU8();
  // The lineweight byte must survive conversion to a DXF lineweight and back; a byte that comes
  // back different is refused.
  if (!std::isfinite(read.linetypeScale) || read.linetypeScale <= 0.0f ||
      lineweightCode(dxfLineweight(read)) != read.lineweight) {
    fail("invalid KVBIN06 ", tail.owner, " style");
  }
  style = read;
  return true;
}

// One invisible value is enough to need the block, which then holds a byte for every attribute,
// visible or not.
bool kvbinAttributeFlagsNeeded(const std::vector<BlockAttributeValue>& attributes) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [](const BlockAttributeValue& value) { return value.invisible != 0; });
}

// Three attributes take 8 + 3 = 11 bytes.
std::uint64_t kvbinAttributeFlagsBytes(const std::vector<BlockAttributeValue>& attributes) {
  return kAttributeFlagsHeadBytes + attributes.size();
}

void writeKvbinAttributeFlags(BinaryRecordWriter& writer,
                              const std::vector<BlockAttributeValue>& attributes) {
  writer.writeU32(kKvbinAttributeFlagsTag);
  writer.writeU32(static_cast<std::uint32_t>(attributes.size()));
  for (const BlockAttributeValue& attribute : attributes)
    writer.writeU8(attribute.invisible != 0 ? kAttributeInvisibleBit : 0);
}

void readKvbinAttributeFlags(const KvbinTailReader& tail,
                             std::vector<BlockAttributeValue>& attributes) {
  BinaryRecordReader& reader = tail.reader;
  // A tail that ends here or goes on with another tag leaves the invisible marks as they are.
  if (tail.length - (reader.bytesRead - tail.start) < 4) return;
  if (reader.readU32() != kKvbinAttributeFlagsTag) return;
  tail.need(4);
  const std::uint32_t count = reader.readU32();
  // Flags belong to attributes by position alone, so a differing count would put them on the wrong
  // values. The attributes must therefore be read first.
  if (count != attributes.size()) fail("KVBIN06 ", tail.owner, " attribute flags mismatch");
  tail.need(count);
  for (BlockAttributeValue& attribute : attributes)
    attribute.invisible = (reader.readU8() & kAttributeInvisibleBit) != 0 ? 1 : 0;
}

}  // namespace kv
