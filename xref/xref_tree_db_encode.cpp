// Writing a reference tree into its "OSTXREF1" image.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/codec/little_endian.h"
#include "xref/internal/xref_db_layout.h"
#include "xref/xref_tree.h"

namespace kv {
namespace {

using namespace xrefdb;

// The counterpart of loadF32Le. Clamping first means that a NaN is stored as 0 and an oversized
// value as the largest float, so neither makes the encoding fail.
void storeF32Le(std::byte* at, double value) {
  storeU32Le(at, std::bit_cast<std::uint32_t>(toFloatClamped(value)));
}

// Builds the string section, where a string is known by its byte offset. Equal texts are stored
// again each time, and this must stay so: the decoder charges every use against the table size and
// would refuse an image that shares strings heavily.
class StringTable {
 public:
  // The leading 0 byte makes offset 0 read as the empty string, which append returns for empty
  // text without storing anything. The first real string therefore starts at 1: "AB" takes bytes 1
  // to 3 and the next one starts at 4.
  StringTable() : bytes_(1, std::byte{0}) {}

  std::uint32_t append(const std::string& text) {
    if (text.empty()) return 0;
    const std::uint64_t offset = bytes_.size();
    // The extra byte is the terminator. The table never grows past the limit, so the subtraction
    // cannot wrap.
    if (text.size() + 1 > kMaxStringTableBytes - offset) throw std::bad_alloc();
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    bytes_.insert(bytes_.end(), data, data + text.size());
    bytes_.push_back(std::byte{0});
    return static_cast<std::uint32_t>(offset);
  }

  const std::vector<std::byte>& bytes() const { return bytes_; }

 private:
  std::vector<std::byte> bytes_;
};

std::uint32_t nodeFlags(const XrefTreeDb::Node& node) {
  // The kind shares this word with the flags and is read back through kNodeKindMask, so a new flag
  // must use a bit outside that mask.
  std::uint32_t flags = node.kind;
  if (node.loaded != 0) flags |= kNodeLoaded;
  if (node.overlay != 0) flags |= kNodeOverlay;
  if (node.active != 0) flags |= kNodeActive;
  return flags;
}

std::uint32_t placementFlags(const XrefTreeDb::Placement& placement) {
  std::uint32_t flags = 0;
  if (placement.colorByLayer != 0) flags |= kPlacementColorByLayer;
  if (placement.linetypeByLayer != 0) flags |= kPlacementLinetypeByLayer;
  if (placement.clip.inverted != 0) flags |= kPlacementClipInverted;
  // The mask keeps a larger value from spilling into the neighbouring bits.
  flags |= (placement.clip.state & kTwoBits) << kPlacementClipStateShift;
  flags |= (placement.clip.shape & kTwoBits) << kPlacementClipShapeShift;
  return flags;
}

// Keeps a grid at one column and one row at least and within 16 bits: 0 and -4 become 1, 70000
// becomes 65535.
std::uint16_t clampedCount(std::int32_t count) {
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(count, 1, 65535));
}

void writeTransform(std::byte* at, const AffineFunction2D& t) {
  const double values[6] = {t.tx, t.ty, t.m00, t.m10, t.m01, t.m11};
  for (int i = 0; i < 6; ++i)
    storeF64Le(at + 8 * i, values[i]);
}

void writeNode(std::byte* at, const XrefTreeDb::Node& node, std::uint32_t firstPlacement,
               StringTable& strings) {
  storeU32Le(at + 0, node.id);
  storeU32Le(at + 4, node.parentId);
  storeU32Le(at + 8, firstPlacement);
  storeU32Le(at + 12, static_cast<std::uint32_t>(node.placements.size()));
  storeU32Le(at + 16, strings.append(node.definitionName));
  storeU32Le(at + 20, strings.append(node.definitionHandle));
  storeU32Le(at + 24, strings.append(node.recordedPath));
  storeU32Le(at + 28, strings.append(portablePathString(node.resolvedPath)));
  storeU64Le(at + 32, node.reserved);
  // Minimum 1 above maximum 0 marks a node without bounds. The decoder tests the box again and
  // leaves such a node at its default.
  const bool hasBounds = node.bounds.isValid();
  storeF32Le(at + 40, hasBounds ? node.bounds.minX : 1.0);
  storeF32Le(at + 44, hasBounds ? node.bounds.minY : 1.0);
  storeF32Le(at + 48, hasBounds ? node.bounds.maxX : 0.0);
  storeF32Le(at + 52, hasBounds ? node.bounds.maxY : 0.0);
  storeU32Le(at + 56, nodeFlags(node));
}

// The owner is the id of the node, repeated so that the decoder can check that the node's range
// really points to its own records.
void writePlacement(std::byte* at, const XrefTreeDb::Placement& placement, std::uint32_t owner,
                    std::uint32_t firstVertex, std::uint32_t transformIndex, StringTable& strings) {
  storeU32Le(at + 0, owner);
  storeU32Le(at + 4, strings.append(placement.handle));
  storeU32Le(at + 8, static_cast<std::uint32_t>(placement.reserved));
  storeU32Le(at + 12, placement.layerIndex);
  storeU32Le(at + 16, placement.color);
  storeU32Le(at + 20, placementFlags(placement));
  storeU16Le(at + 24, static_cast<std::uint16_t>(placement.linetypeId));
  // The cast loses nothing only because encodeImage checks the vertex count before it calls this.
  storeU16Le(at + 26, static_cast<std::uint16_t>(placement.clip.polygon.size()));
  storeU32Le(at + 28, firstVertex);
  storeU16Le(at + 32, clampedCount(placement.columnCount));
  storeU16Le(at + 34, clampedCount(placement.rowCount));
  storeF32Le(at + 36, placement.linetypeScale);
  storeF32Le(at + 40, placement.columnSpacing);
  storeF32Le(at + 44, placement.rowSpacing);
  storeU32Le(at + 48, transformIndex);
  storeU32Le(at + 52, static_cast<std::uint32_t>(placement.clip.generation));
  storeU64Le(at + 56, placement.clip.hash);
}

// Counts everything first, so that the place of each fixed-size section is known and records can
// be written straight into position. Strings are gathered on the side, since their total is known
// only after the last record.
std::vector<std::byte> encodeImage(const XrefTree& tree) {
  std::uint64_t placementTotal = 0;
  std::uint64_t vertexTotal = 0;
  for (const XrefTreeDb::Node& node : tree.nodes) {
    placementTotal += node.placements.size();
    for (const XrefTreeDb::Placement& placement : node.placements)
      vertexTotal += placement.clip.polygon.size();
  }
  // Checked before the image is allocated and before any 32-bit index is used.
  if (tree.nodes.size() > kMaxTableCount || placementTotal > kMaxTableCount ||
      vertexTotal > kMaxTableCount)
    throw std::length_error("XREF DB exceeds 32-bit compact table limits");

  const std::size_t nodeCount = tree.nodes.size();
  const auto placementCount = static_cast<std::size_t>(placementTotal);
  const auto vertexCount = static_cast<std::size_t>(vertexTotal);
  const std::size_t nodesAt = kHeaderBytes;
  const std::size_t placementsAt = nodesAt + kNodeRecordBytes * nodeCount;
  const std::size_t transformsAt = placementsAt + kPlacementRecordBytes * placementCount;
  const std::size_t verticesAt = transformsAt + kTransformBytes * placementCount;
  const std::size_t stringsAt = verticesAt + kClipVertexBytes * vertexCount;
  // The vector starts as all zeros, so a record byte that no writer sets is 0 and the hash stays
  // the same for the same tree.
  std::vector<std::byte> image(stringsAt);

  StringTable strings;
  // Both indexes run on across all nodes. Two nodes with 3 and 1 placements get the first
  // placements 0 and 3, and the decoder finds each range from that start and its count.
  std::uint32_t placementIndex = 0;
  std::uint32_t vertexIndex = 0;
  for (std::size_t n = 0; n < nodeCount; ++n) {
    const XrefTreeDb::Node& node = tree.nodes[n];
    writeNode(image.data() + nodesAt + kNodeRecordBytes * n, node, placementIndex, strings);
    for (const XrefTreeDb::Placement& placement : node.placements) {
      if (placement.clip.polygon.size() > kMaxClipVertices)
        throw std::length_error("XREF placement clip exceeds 65535 vertices");
      // The placement index is passed as the transform index too, because each placement writes
      // one transform of its own.
      writePlacement(image.data() + placementsAt + kPlacementRecordBytes * placementIndex,
                     placement, node.id, vertexIndex, placementIndex, strings);
      writeTransform(image.data() + transformsAt + kTransformBytes * placementIndex,
                     placement.transform);
      for (const Vec2& vertex : placement.clip.polygon) {
        std::byte* at = image.data() + verticesAt + kClipVertexBytes * vertexIndex;
        storeF64Le(at, vertex.x);
        storeF64Le(at + 8, vertex.y);
        ++vertexIndex;
      }
      ++placementIndex;
    }
  }
  // Appending may move the buffer, so the header pointer is taken only after this.
  image.insert(image.end(), strings.bytes().begin(), strings.bytes().end());

  std::byte* header = image.data();
  std::memcpy(header, kMagic.data(), kMagic.size());
  storeU16Le(header + kVersionAt, kVersion);
  storeU16Le(header + kHeaderSizeAt, kHeaderBytes);
  storeU16Le(header + kNodeSizeAt, kNodeRecordBytes);
  storeU16Le(header + kPlacementSizeAt, kPlacementRecordBytes);
  storeU32Le(header + kNodeCountAt, static_cast<std::uint32_t>(nodeCount));
  storeU32Le(header + kPlacementCountAt, placementIndex);
  storeU32Le(header + kStringBytesAt, static_cast<std::uint32_t>(strings.bytes().size()));
  storeU32Le(header + kClipVertexCountAt, vertexIndex);
  storeU64Le(header + kTransformCountAt, placementIndex);
  // Comes after all the payload is in place, as any later change to it would make the decoder
  // refuse the image. The header itself is not hashed.
  storeU64Le(header + kPayloadHashAt, payloadHash(std::span(image).subspan(kHeaderBytes)));
  return image;
}

}  // namespace

bool XrefTreeDb::encode(const XrefTree& tree, std::string* error) {
  // The old image goes first, and the members are filled only once encodeImage has returned, so a
  // throw leaves them all empty or 0.
  image.clear();
  nodeCount = placementCount = clipVertexCount = stringTableBytes = 0;
  byteSize = 0;
  std::string message;
  try {
    std::vector<std::byte> encoded = encodeImage(tree);
    // The counts are read back from the finished header, so they agree with the image. A tree
    // without nodes still gives an image: the header and a string table of 1 byte.
    nodeCount = loadU32Le(encoded.data() + kNodeCountAt);
    placementCount = loadU32Le(encoded.data() + kPlacementCountAt);
    clipVertexCount = loadU32Le(encoded.data() + kClipVertexCountAt);
    stringTableBytes = loadU32Le(encoded.data() + kStringBytesAt);
    byteSize = encoded.size();
    image = std::move(encoded);
    return true;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "XREF DB encode failed";
  }
  if (error != nullptr) *error = std::move(message);
  return false;
}

}  // namespace kv
