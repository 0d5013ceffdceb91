// Reading a reference tree back from its "OSTXREF1" image. Every count and index comes from
// outside and is checked against the image before it is used.
#include <bit>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/codec/little_endian.h"
#include "xref/internal/xref_db_layout.h"
#include "xref/xref_tree.h"

namespace kv {
namespace {

using namespace xrefdb;

// Each failed check in the readers ends here. decode catches the exception and passes its text to
// the caller, so the readers need no error results of their own.
[[noreturn]] void fail(const char* message) {
  throw std::runtime_error(message);
}

// Widening does not bring back digits lost when the value was stored: 0.1 returns as about
// 0.1000000015. Bounds, linetype scale and spacings pass through here, while transforms and clip
// vertices are kept as 64-bit doubles.
double loadF32Le(const std::byte* at) {
  return std::bit_cast<float>(loadU32Le(at));
}

// The spans point into the image and own nothing, so the image must outlive this object. The
// readers take it by non-const reference because they draw down the two remaining budgets as they
// go.
struct Sections {
  std::span<const std::byte> nodes;
  std::span<const std::byte> placements;
  std::span<const std::byte> transforms;
  std::span<const std::byte> vertices;
  std::span<const std::byte> strings;
  std::uint32_t placementCount = 0;
  std::uint32_t vertexCount = 0;
  std::uint64_t transformCount = 0;
  // Our encoder never shares a string or a clip vertex between records, so a decoded tree is
  // never larger than its tables; an image whose records overlap to exceed that is refused
  // before it can expand a small file into an enormous tree.
  std::uint64_t stringBytesLeft = 0;
  std::uint64_t verticesLeft = 0;

  // Only the text is charged, not its terminator, while the budget starts at the full table size,
  // so a table whose strings are each used once fits. The test comes before the subtraction, which
  // would otherwise wrap below zero.
  std::string string(std::uint32_t offset) {
    std::string text = xrefDbString(strings, offset);
    if (text.size() > stringBytesLeft) fail("XREF DB string payload size mismatch");
    stringBytesLeft -= text.size();
    return text;
  }
};

// Takes the next section of count records; throws message when the image is shorter.
std::span<const std::byte> takeSection(std::span<const std::byte> image, std::uint64_t& offset,
                                       std::uint64_t count, std::size_t recordBytes,
                                       const char* message) {
  // The offset never passes the end, since each earlier section was checked here, so the
  // subtraction cannot wrap.
  const std::uint64_t left = image.size() - offset;
  // Dividing avoids the product, which a huge 64-bit transform count could overflow. With 100
  // bytes left and 48-byte records, 100 / 48 is 2, so a count of 3 is refused.
  if (count > left / recordBytes) fail(message);
  const std::span<const std::byte> section = image.subspan(
      static_cast<std::size_t>(offset), static_cast<std::size_t>(count * recordBytes));
  offset += count * recordBytes;
  return section;
}

Sections readHeader(std::span<const std::byte> image) {
  if (image.size() < kHeaderBytes) fail("XREF DB truncated header");
  const std::byte* header = image.data();
  // The record sizes must match as well as the version, because the readers use fixed offsets
  // inside each record.
  if (std::memcmp(header, kMagic.data(), kMagic.size()) != 0 ||
      loadU16Le(header + kVersionAt) != kVersion ||
      loadU16Le(header + kHeaderSizeAt) != kHeaderBytes ||
      loadU16Le(header + kNodeSizeAt) != kNodeRecordBytes ||
      loadU16Le(header + kPlacementSizeAt) != kPlacementRecordBytes)
    fail("XREF DB header/schema mismatch");
  // The hash covers only what follows the header. The counts in the header are outside it and are
  // still checked one by one below.
  if (payloadHash(image.subspan(kHeaderBytes)) != loadU64Le(header + kPayloadHashAt))
    fail("XREF DB payload hash mismatch");

  Sections sections;
  sections.placementCount = loadU32Le(header + kPlacementCountAt);
  sections.vertexCount = loadU32Le(header + kClipVertexCountAt);
  sections.transformCount = loadU64Le(header + kTransformCountAt);
  // The sections lie back to back without stored offsets, so the order of these calls is the file
  // layout and must stay the same as in encodeImage.
  std::uint64_t offset = kHeaderBytes;
  sections.nodes = takeSection(image, offset, loadU32Le(header + kNodeCountAt), kNodeRecordBytes,
                               "XREF DB node table truncated");
  sections.placements = takeSection(image, offset, sections.placementCount, kPlacementRecordBytes,
                                    "XREF DB placement table truncated");
  sections.transforms = takeSection(image, offset, sections.transformCount, kTransformBytes,
                                    "XREF DB transform payload truncated");
  sections.vertices = takeSection(image, offset, sections.vertexCount, kClipVertexBytes,
                                  "XREF DB clip payload truncated");
  const std::uint32_t stringBytes = loadU32Le(header + kStringBytesAt);
  // The strings must fill the rest exactly; spare bytes at the end are refused just like missing
  // ones.
  if (image.size() - offset != stringBytes) fail("XREF DB string payload size mismatch");
  sections.strings = image.subspan(static_cast<std::size_t>(offset));
  // Offset 0 stands for the empty string, so the table must begin with a terminator. The emptiness
  // test has to come first, before the byte is read.
  if (sections.strings.empty() || sections.strings[0] != std::byte{0})
    fail("XREF DB string table sentinel missing");
  sections.stringBytesLeft = sections.strings.size();
  sections.verticesLeft = sections.vertexCount;
  return sections;
}

// The values are passed on by position, in the order writeTransform stores them: tx, ty, m00, m10,
// m01, m11. A change of order must be made in both places.
AffineFunction2D readTransform(const std::byte* at) {
  return {loadF64Le(at),      loadF64Le(at + 8),  loadF64Le(at + 16),
          loadF64Le(at + 24), loadF64Le(at + 32), loadF64Le(at + 40)};
}

XrefTreeDb::Placement readPlacement(Sections& sections, const std::byte* at, std::uint32_t nodeId) {
  const std::uint32_t transformIndex = loadU32Le(at + 48);
  // Each record repeats the id of its node. As node ids are unique, two nodes cannot both claim
  // one record, even when their ranges overlap. The index test keeps the transform read below
  // inside its section.
  if (loadU32Le(at + 0) != nodeId || transformIndex >= sections.transformCount)
    fail("XREF DB placement ownership/transform invalid");
  const std::uint64_t vertexCount = loadU16Le(at + 26);
  const std::uint64_t firstVertex = loadU32Le(at + 28);
  // The sum is made in 64 bits; in 32 bits, a first vertex of 4294967295 with 2 vertices would
  // wrap to 1 and pass. The budget stops records from sharing vertices: with 10 stored, two
  // placements that both claim 6 leave 4 after the first, and the second is refused.
  if (firstVertex + vertexCount > sections.vertexCount || vertexCount > sections.verticesLeft)
    fail("XREF DB clip range invalid");
  sections.verticesLeft -= vertexCount;

  XrefTreeDb::Placement placement;
  placement.handle = sections.string(loadU32Le(at + 4));
  placement.reserved = static_cast<std::int32_t>(loadU32Le(at + 8));
  placement.layerIndex = loadU32Le(at + 12);
  placement.color = loadU32Le(at + 16);
  const std::uint32_t flags = loadU32Le(at + 20);
  placement.colorByLayer = (flags & kPlacementColorByLayer) != 0 ? 1 : 0;
  placement.linetypeByLayer = (flags & kPlacementLinetypeByLayer) != 0 ? 1 : 0;
  placement.linetypeId = static_cast<std::int16_t>(loadU16Le(at + 24));
  placement.columnCount = loadU16Le(at + 32);
  placement.rowCount = loadU16Le(at + 34);
  placement.linetypeScale = loadF32Le(at + 36);
  placement.columnSpacing = loadF32Le(at + 40);
  placement.rowSpacing = loadF32Le(at + 44);
  placement.transform =
      readTransform(sections.transforms.data() + kTransformBytes * transformIndex);

  // Field by field, so the boundary comes back exactly as it was stored.
  XclipBoundary& clip = placement.clip;
  clip.inverted = (flags & kPlacementClipInverted) != 0 ? 1 : 0;
  clip.state = static_cast<std::uint8_t>((flags >> kPlacementClipStateShift) & kTwoBits);
  clip.shape = static_cast<std::uint8_t>((flags >> kPlacementClipShapeShift) & kTwoBits);
  clip.generation = static_cast<std::int32_t>(loadU32Le(at + 52));
  clip.hash = loadU64Le(at + 56);
  clip.polygon.reserve(static_cast<std::size_t>(vertexCount));
  for (std::uint64_t v = 0; v < vertexCount; ++v) {
    const std::byte* vertex =
        sections.vertices.data() + kClipVertexBytes * static_cast<std::size_t>(firstVertex + v);
    clip.polygon.push_back({loadF64Le(vertex), loadF64Le(vertex + 8)});
    // Clip bounds are not stored but grow again from the vertices; a clip without vertices keeps
    // the default bounds.
    clip.bounds.expand(clip.polygon.back());
  }
  return placement;
}

XrefTreeDb::Node readNode(Sections& sections, const std::byte* at) {
  XrefTreeDb::Node node;
  node.id = loadU32Le(at + 0);
  node.parentId = loadU32Le(at + 4);
  const std::uint64_t firstPlacement = loadU32Le(at + 8);
  const std::uint64_t placementCount = loadU32Le(at + 12);
  // This also bounds the reserve below, which can ask for no more placements than the table really
  // holds.
  if (firstPlacement + placementCount > sections.placementCount)
    fail("XREF DB node placement range invalid");
  node.definitionName = sections.string(loadU32Le(at + 16));
  node.definitionHandle = sections.string(loadU32Le(at + 20));
  node.recordedPath = sections.string(loadU32Le(at + 24));
  const std::string resolved = sections.string(loadU32Le(at + 28));
  if (!resolved.empty()) node.resolvedPath = pathFromPortableString(resolved);
  node.reserved = loadU64Le(at + 32);
  const Aabb2 bounds{loadF32Le(at + 40), loadF32Le(at + 44), loadF32Le(at + 48),
                     loadF32Le(at + 52)};
  // A node without bounds is stored with minimum 1 and maximum 0. Such a box is dropped and the
  // node keeps its default bounds.
  if (bounds.isValid()) node.bounds = bounds;
  const std::uint32_t flags = loadU32Le(at + 56);
  node.kind = static_cast<std::uint8_t>(flags & kNodeKindMask);
  // Taken from its own bit, not worked out again from kind and active.
  node.loaded = (flags & kNodeLoaded) != 0 ? 1 : 0;
  node.overlay = (flags & kNodeOverlay) != 0 ? 1 : 0;
  node.active = (flags & kNodeActive) != 0 ? 1 : 0;
  node.placements.reserve(static_cast<std::size_t>(placementCount));
  for (std::uint64_t p = firstPlacement; p < firstPlacement + placementCount; ++p) {
    node.placements.push_back(readPlacement(
        sections, sections.placements.data() + kPlacementRecordBytes * static_cast<std::size_t>(p),
        node.id));
    if (!node.placements.back().handle.empty())
      node.instanceHandles.push_back(node.placements.back().handle);
  }
  // Only placements are in the image, so a node added with a bare count and handles but no
  // placements comes back with a count of 0.
  node.instanceCount = static_cast<std::uint32_t>(node.placements.size());
  return node;
}

// Works in two passes, because a child may stand before its parent in the table. Child lists are
// not stored; the second pass rebuilds them from the parent ids, in table order.
std::vector<XrefTreeDb::Node> decodeNodes(std::span<const std::byte> image) {
  Sections sections = readHeader(image);
  const std::size_t nodeCount = sections.nodes.size() / kNodeRecordBytes;
  std::vector<XrefTreeDb::Node> nodes;
  nodes.reserve(nodeCount);
  std::unordered_set<std::uint32_t> ids;
  for (std::size_t n = 0; n < nodeCount; ++n) {
    const std::byte* at = sections.nodes.data() + kNodeRecordBytes * n;
    const std::uint32_t id = loadU32Le(at);
    // Must precede readNode, whose ownership check relies on unique ids.
    if (id == 0 || !ids.insert(id).second) fail("XREF DB duplicate/zero node id");
    nodes.push_back(readNode(sections, at));
  }
  std::unordered_map<std::uint32_t, std::size_t> positions;
  for (std::size_t n = 0; n < nodes.size(); ++n)
    positions.emplace(nodes[n].id, n);
  for (const XrefTreeDb::Node& node : nodes) {
    if (node.parentId == 0) continue;
    const auto parent = positions.find(node.parentId);
    if (parent == positions.end()) fail("XREF DB parent id missing");
    nodes[parent->second].children.push_back(node.id);
  }
  return nodes;
}

}  // namespace

// The nodes are built apart from the target, and restore replaces its content only when it accepts
// them. It can still refuse what the readers let through, such as the id 4294967295. The error
// text is written only on failure.
bool XrefTreeDb::decode(XrefTree& target, std::string* error) const {
  std::string message;
  try {
    if (target.restore(decodeNodes(image))) return true;
    message = "XREF DB restore validation failed";
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "XREF DB decode failed";
  }
  if (error != nullptr) *error = std::move(message);
  return false;
}

}  // namespace kv
