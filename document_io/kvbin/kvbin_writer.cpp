// Writes the whole ".kvbin" stream after checking every limit the reader enforces.
#include "document_io/kvbin/kvbin_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/block_records.h"
#include "document_io/kvbin/component_extensions.h"
#include "document_io/kvbin/entity_records.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/layer_records.h"
#include "document_io/kvbin/layout_names.h"
#include "document_io/kvbin/packed_entity_records.h"

namespace kv {

namespace {

// Entity linetype scales within this distance of 1 are not worth a record.
constexpr double kUnitScaleTolerance = 1e-7;
// List lengths are written as 32-bit fields, so a longer list would lose its high bits in the
// cast.
constexpr std::uint64_t kMaxU32Count = 0xFFFFFFFFull;

// Written as 16 bytes by writeIdValues: the id, then the value. planPayload counts the same 16
// bytes an entry, so a field added here changes both places.
struct IdValue {
  std::uint64_t id = 0;
  double value = 0.0;
};

// An entity that has a CAD source, a handle of its own, or both. The shared pointer keeps the
// source alive from planning until it is written.
struct CadSourceEntry {
  std::uint64_t id = 0;
  std::uint64_t handle = 0;
  std::shared_ptr<const CadEntitySource> source;  // null or kind 0: written as no source
};

// Everything the payload holds besides the records, collected and checked before writing.
struct WritePlan {
  // A view, not a copy: the store must not gain or lose entities between planning and writing.
  std::span<const std::uint64_t> ids;
  KvbinPackedPlan entities;
  std::vector<IdValue> linetypeScales;
  std::vector<IdValue> entitySolar;
  std::vector<IdValue> blockSolar;
  std::vector<CadSourceEntry> cadSources;
  // Instance id and source handle, held just for instances whose handle is not 0.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> drawOrder;
  // Pointers into the block tree, in definition order. They hold as long as the tree is left
  // unchanged, which must be until the payload is written.
  std::vector<const BlockComponent*> components;
  std::vector<const BlockInstance*> instances;
  // Holds entries just for components that have a 3D transform, so it can be shorter than the
  // component list.
  std::vector<KvbinSourceMatrix> componentMatrices;
  std::vector<KvbinSourceMatrix> instanceMatrices;
  std::uint64_t componentCount = 0;
  // 0 means the section is absent. The header flag and the write call both test this number, and
  // the same goes for the layout names below.
  std::uint64_t componentExtensionBytes = 0;
  std::uint64_t layoutNameBytes = 0;
  // The payload besides the entity section, whose length is known once it is written.
  std::uint64_t otherBytes = 0;
};

// The two drawing-wide scales fall back to 1 instead of failing the save: -2, 0 and NaN are stored
// as 1, while 0.5 stays 0.5.
double storedScale(double value) {
  return std::isfinite(value) && value > 0.0 ? value : 1.0;
}

// The upper limit itself is still accepted. A height that fails this test is dropped by
// collectSolar without an error.
bool isStorableSolarHeight(double height) {
  return std::isfinite(height) && height > 0.0 && height <= kKvbinMaxSolarHeight;
}

// Leaves out heights whose id no longer exists or whose value cannot be stored, so stale map
// entries do not stop a save.
std::vector<IdValue> collectSolar(const std::unordered_map<std::uint64_t, double>& heights,
                                  const auto& exists) {
  std::vector<IdValue> list;
  for (const auto& [id, height] : heights) {
    if (exists(id) && isStorableSolarHeight(height)) list.push_back({id, height});
  }
  // An unordered map has no fixed order, so the list is sorted to make the written order depend on
  // the ids alone. Map keys are unique, so the comparison by value does not come into play.
  std::sort(list.begin(), list.end(), [](const IdValue& a, const IdValue& b) {
    return a.id != b.id ? a.id < b.id : a.value < b.value;
  });
  if (list.size() > kMaxU32Count) throw std::runtime_error("Solar height count overflow");
  return list;
}

// The bytes of one CAD source record; checks the source the way the reader will.
std::uint64_t cadSourceRecordSize(const CadEntitySource* source) {
  // An entry without a source is 8 bytes of id, 8 of handle and a zero kind byte.
  if (source == nullptr || source->kind == CadSourceKind::kNone) return 17;
  if (static_cast<std::uint8_t>(source->kind) > kKvbinMaxCadSourceKind) {
    throw std::runtime_error("Invalid CAD source entity");
  }
  const AffineFunction2D& pose = source->placement;
  for (double value : {pose.tx, pose.ty, pose.m00, pose.m10, pose.m01, pose.m11}) {
    if (!std::isfinite(value)) throw std::runtime_error("Nonfinite CAD source pose");
  }
  const std::uint64_t payload = source->payload ? source->payload->size() : 0;
  std::uint64_t preview = 0;
  if (source->preview) {
    const CadRasterPreview& image = *source->preview;
    // A 0 x 5 image would come to 0 bytes and pass the size tests below with no pixels. Both sides
    // 0 is accepted and means an empty preview.
    if ((image.width == 0) != (image.height == 0)) {
      throw std::runtime_error("CAD preview exceeds bound");
    }
    // The cast comes before the first multiplication, so 65536 x 65536 x 4 gives 17179869184,
    // where 32-bit arithmetic would wrap to 0 and slip under the limit.
    preview = static_cast<std::uint64_t>(image.width) * image.height * 4;
    if (preview > kKvbinMaxCadSourceBytes) {
      throw std::runtime_error("CAD source exceeds serialization bound");
    }
    // The pixels are written as width x height x 4 bytes; a different count cannot be read.
    if (image.pixels.size() != preview) throw std::runtime_error("CAD preview exceeds bound");
  }
  if (payload > kKvbinMaxCadSourceBytes) {
    throw std::runtime_error("CAD source exceeds serialization bound");
  }
  // 77 is the 17 bytes of id, handle and kind, 48 for six pose values, 4 for the payload length
  // and 8 for the preview sides. A 100-byte payload with a 2 x 2 preview gives 77 + 100 + 16 =
  // 193. writeCadSources must write exactly this much.
  return 77 + payload + preview;
}

// Adds up the size of each section without writing anything, so a drawing refused here leaves the
// stream untouched. The sums must follow the write calls in writeKvbinParts, which compares the
// total with the bytes it really wrote.
WritePlan planPayload(const KvbinSource& source) {
  const GeometryStore& store = source.store;
  const BlockTree& blocks = source.blocks;
  WritePlan plan;
  const std::size_t layerCount = source.layers.records().size();
  if (layerCount == 0) throw std::runtime_error("document has no layer table");
  // Components are counted first, so the limits on the block graph are tested before any list is
  // filled.
  for (const BlockDefinition& definition : blocks.definitions()) {
    plan.componentCount += definition.components.size();
  }
  if (blocks.definitions().size() > kKvbinMaxDefinitions ||
      plan.componentCount > kKvbinMaxComponents || blocks.instances().size() > kKvbinMaxInstances) {
    throw std::runtime_error("KVBIN06 block graph exceeds safety limit");
  }
  if (layerCount > kKvbinMaxLayers)
    throw std::runtime_error("KVBIN06 layer count exceeds safety limit");
  plan.ids = source.store.entityIds();
  if (plan.ids.size() > kKvbinMaxEntities) {
    throw std::runtime_error("KVBIN06 entity count exceeds safety limit");
  }
  for (std::uint64_t id : plan.ids) {
    const EntityStyle style = store.entityStyleOrDefault(id);
    const double scale = style.linetypeScale;
    // A NaN, infinite, zero or negative scale is left out instead of refused, as is one close to
    // 1: 1.00000005 gets no record, 1.001 gets one.
    if (std::isfinite(scale) && scale > 0.0 && std::fabs(scale - 1.0) > kUnitScaleTolerance) {
      plan.linetypeScales.push_back({id, scale});
    }
  }
  if (plan.linetypeScales.size() > kMaxU32Count) {
    throw std::runtime_error("too many entity linetype-scale records");
  }

  // Grows section by section and leaves out the entities. The size helpers called along the way
  // also throw for records over their limits.
  std::uint64_t length = 0;
  for (const LayerRecord& layer : source.layers.records())
    length += kvbinLayerRecordSize(layer);
  // Gives just an upper bound for the packed entities, so it is kept apart from the exact length
  // and joins the limit test at the end.
  plan.entities = planKvbinPackedEntities(store, plan.ids);
  for (const BlockDefinition& definition : blocks.definitions()) {
    length += 4 + kvbinBlockDefinitionLength(definition);
  }
  for (const BlockInstance& instance : blocks.instances()) {
    length += 4 + kvbinBlockInstanceLength(instance);
  }
  // Two drawing-wide scales of 8 bytes, a 4-byte count and the records: three records take 16 + 4
  // + 48 = 68 bytes.
  length += 16 + 4 + 16ull * plan.linetypeScales.size();

  plan.entitySolar = collectSolar(source.entitySolarHeights,
                                  [&](std::uint64_t id) { return store.containsEntity(id); });
  plan.blockSolar = collectSolar(source.blockSolarHeights, [&](std::uint64_t id) {
    return blocks.findInstance(id) != nullptr;
  });
  // The 8 bytes are the two counts, which stand together before both lists.
  length += 8 + 16ull * (plan.entitySolar.size() + plan.blockSolar.size());

  length += 4;
  for (std::uint64_t id : plan.ids) {
    std::shared_ptr<const CadEntitySource> cad = store.cadSource(id);
    // The store answers a generated handle for entities without one; those carry none.
    std::uint64_t handle = store.entityHandle(id);
    if (handle == id + kGeneratedHandleBase) handle = 0;
    // Most of the format's cost here is per entry, so an entity with neither a source nor a handle
    // of its own gets none.
    if (!cad && handle == 0) continue;
    length += cadSourceRecordSize(cad.get());
    // A source of kind none is turned into null after sizing, so writeCadSources needs just one
    // test. The size is 17 bytes either way.
    if (cad && cad->kind == CadSourceKind::kNone) cad.reset();
    plan.cadSources.push_back({id, handle, std::move(cad)});
  }
  for (const BlockInstance& instance : blocks.instances()) {
    if (instance.sourceHandle != 0)
      plan.drawOrder.emplace_back(instance.instanceId, instance.sourceHandle);
  }
  length += 4 + 16ull * plan.drawOrder.size();

  for (const BlockDefinition& definition : blocks.definitions()) {
    for (const BlockComponent& component : definition.components) {
      plan.components.push_back(&component);
      if (const Matrix4* matrix = blocks.componentTransform3d(component.componentId)) {
        plan.componentMatrices.emplace_back(component.componentId, *matrix);
      }
    }
  }
  for (const BlockInstance& instance : blocks.instances()) {
    plan.instances.push_back(&instance);
    if (const Matrix4* matrix = blocks.instanceTransform3d(instance.instanceId)) {
      plan.instanceMatrices.emplace_back(instance.instanceId, *matrix);
    }
  }
  length += kvbinComponentPlacementSourcesSize(plan.components);
  length += kvbinInstancePlacementSourcesSize(plan.instances);
  length += kvbinBlockBaseHeightsSize(blocks.definitions());
  // Each list takes 4 bytes even when empty, then 136 bytes an entry. A matrix with a NaN or
  // infinite element stops the save.
  for (const auto* list : {&plan.componentMatrices, &plan.instanceMatrices}) {
    for (const KvbinSourceMatrix& entry : *list) {
      if (!isFiniteMatrix4(entry.second)) throw std::runtime_error("Invalid source matrix");
    }
    length += 4 + 136ull * list->size();
  }
  plan.componentExtensionBytes = kvbinComponentExtensionsSize(plan.components);
  length += plan.componentExtensionBytes;
  plan.layoutNameBytes = kvbinLayoutNamesSize(blocks.definitions());
  length += plan.layoutNameBytes;
  // The first test keeps the subtraction from going below zero, and no sum is formed that could
  // overflow. With a limit of 100 and a length of 90, an entity bound of 20 is refused because 20
  // > 10.
  if (length > kKvbinMaxPayloadBytes || plan.entities.maxBytes > kKvbinMaxPayloadBytes - length) {
    throw std::runtime_error("KVBIN06 payload exceeds safety limit");
  }
  plan.otherBytes = length;
  return plan;
}

// The order and widths of these fields fix where the payload length lies: 40 bytes after the
// magic. A field put in before it would move it away from the offset that writeKvbinParts seeks
// to.
void writeHeader(BinaryRecordWriter& writer, const KvbinSource& source, const WritePlan& plan) {
  writer.writeBytes(kKvbinMagic, sizeof kKvbinMagic);
  writer.writeU16(kKvbinVersion);
  writer.writeU16(kKvbinHeaderBytes);
  writer.writeU32(kKvbinRequiredFeatures);
  writer.writeU32(static_cast<std::uint32_t>(source.layers.records().size()));
  writer.writeU32(static_cast<std::uint32_t>(plan.ids.size()));
  writer.writeU32(source.layers.currentLayerId());
  writer.writeU32(static_cast<std::uint32_t>(source.blocks.definitions().size()));
  writer.writeU32(static_cast<std::uint32_t>(plan.componentCount));
  writer.writeU32(static_cast<std::uint32_t>(source.blocks.instances().size()));
  writer.writeU32(kKvbinFormatStamp);
  // The optional sections are announced by the same byte counts that later decide whether they are
  // written, so flag and content agree.
  std::uint32_t sections = kKvbinSectionFlags;
  if (plan.componentExtensionBytes != 0) sections |= kKvbinHasComponentExtensions;
  if (plan.layoutNameBytes != 0) sections |= kKvbinHasLayoutNames;
  writer.writeU32(sections);
  writer.writeU64(0);  // payload length, written last
  writer.writeU32(0);  // payload CRC, written last
  writer.writeU32(0);  // reserved
}

// Writes the CAD sources and then the draw order. Both counts are written even when their lists
// are empty.
void writeCadSources(BinaryRecordWriter& writer, const WritePlan& plan) {
  writer.writeU32(static_cast<std::uint32_t>(plan.cadSources.size()));
  for (const CadSourceEntry& entry : plan.cadSources) {
    writer.writeU64(entry.id);
    writer.writeU64(entry.handle);
    // The zero kind byte ends the record; no pose, payload or preview follows.
    if (!entry.source) {
      writer.writeU8(0);
      continue;
    }
    const CadEntitySource& source = *entry.source;
    writer.writeU8(static_cast<std::uint8_t>(source.kind));
    const AffineFunction2D& pose = source.placement;
    for (double value : {pose.tx, pose.ty, pose.m00, pose.m10, pose.m01, pose.m11}) {
      writeF64(writer, value);
    }
    // A missing payload and an empty one are written alike, as length 0.
    const std::size_t payload = source.payload ? source.payload->size() : 0;
    writer.writeU32(static_cast<std::uint32_t>(payload));
    if (payload > 0) writer.writeBytes(source.payload->data(), payload);
    const CadRasterPreview* preview = source.preview.get();
    // A missing preview is written as 0 x 0, the same as an empty one. The pixels get no length of
    // their own: it follows from the sides, which cadSourceRecordSize has matched against the
    // pixel count.
    writer.writeU32(preview ? preview->width : 0);
    writer.writeU32(preview ? preview->height : 0);
    if (preview) writer.writeBytes(preview->pixels.data(), preview->pixels.size());
  }
  writer.writeU32(static_cast<std::uint32_t>(plan.drawOrder.size()));
  for (const auto& [id, order] : plan.drawOrder) {
    writer.writeU64(id);
    writer.writeU64(order);
  }
}

// Writes no count, because the two solar lists need both their counts ahead of the first list. The
// caller writes it.
void writeIdValues(BinaryRecordWriter& writer, const std::vector<IdValue>& list) {
  for (const IdValue& entry : list) {
    writer.writeU64(entry.id);
    writeF64(writer, entry.value);
  }
}

}  // namespace

// Plans, writes a header with an empty length and checksum, writes the payload, then goes back to
// fill those two in. The stream must therefore be seekable. A failure after the header has gone
// out leaves a partial file in the stream.
void writeKvbinParts(std::ostream& out, const KvbinSource& source) {
  const WritePlan plan = planPayload(source);
  // The file need not start at position 0 of the stream, so later seeks are relative to this
  // position.
  const std::streampos headerStart = out.tellp();
  if (headerStart == std::streampos(-1)) throw std::runtime_error("binary write failed");
  // No checksum is attached here: the CRC covers the payload and not the header.
  BinaryRecordWriter header{&out, nullptr, 0};
  writeHeader(header, source, plan);

  // The CRC starts with all bits set and is inverted at the end, before it is stored.
  std::uint32_t crc = 0xFFFFFFFFu;
  std::vector<char> block(kKvbinStagingBlockBytes);
  BinaryRecordWriter writer{&out, &crc, 0, block};
  // The order of the write calls from here on is the section order of the format.
  for (const LayerRecord& layer : source.layers.records())
    writeKvbinLayer(writer, layer);
  const std::uint64_t entitiesStart = writer.bytesWritten;
  writeKvbinPackedEntities(writer, source.store, plan.ids, plan.entities);
  const std::uint64_t entityBytes = writer.bytesWritten - entitiesStart;
  // The payload limit was tested with this bound, so a longer section would make that test
  // worthless.
  if (entityBytes > plan.entities.maxBytes) {
    throw std::runtime_error("KVBIN06 body-size mismatch");
  }
  for (const BlockDefinition& definition : source.blocks.definitions()) {
    writeKvbinBlockDefinition(writer, definition);
  }
  for (const BlockInstance& instance : source.blocks.instances()) {
    writeKvbinBlockInstance(writer, instance);
  }
  writeF64(writer, storedScale(source.linetypeScale));
  writeF64(writer, storedScale(source.entityLinetypeScale));
  writer.writeU32(static_cast<std::uint32_t>(plan.linetypeScales.size()));
  writeIdValues(writer, plan.linetypeScales);
  writer.writeU32(static_cast<std::uint32_t>(plan.entitySolar.size()));
  writer.writeU32(static_cast<std::uint32_t>(plan.blockSolar.size()));
  writeIdValues(writer, plan.entitySolar);
  writeIdValues(writer, plan.blockSolar);
  writeCadSources(writer, plan);
  writeKvbinComponentPlacementSources(writer, plan.components);
  writeKvbinInstancePlacementSources(writer, plan.instances);
  writeKvbinBlockBaseHeights(writer, source.blocks.definitions());
  writeKvbinSourceMatrices(writer, plan.componentMatrices);
  writeKvbinSourceMatrices(writer, plan.instanceMatrices);
  // Must test the same value as writeHeader, or the flag would announce a section that is not
  // there.
  if (plan.componentExtensionBytes != 0) writeKvbinComponentExtensions(writer, plan.components);
  if (plan.layoutNameBytes != 0) writeKvbinLayoutNames(writer, source.blocks.definitions());
  // Compared before the header is completed, so after a mismatch the header still holds a payload
  // length of 0.
  if (writer.bytesWritten != plan.otherBytes + entityBytes) {
    throw std::runtime_error("KVBIN06 payload-size mismatch");
  }
  // Bytes may still wait in the staging block. The end position and the CRC are final only after
  // this call.
  writer.flush();

  const std::streampos end = out.tellp();
  crc = ~crc;
  // One seek serves both fields, since the checksum directly follows the 8-byte length.
  out.seekp(headerStart + std::streamoff(kKvbinPayloadLengthOffset));
  BinaryRecordWriter crcWriter{&out, nullptr, 0};
  try {
    crcWriter.writeU64(writer.bytesWritten);
    crcWriter.writeU32(crc);
  } catch (const std::runtime_error&) {
    throw std::runtime_error("KVBIN06 write failed");
  }
  // Puts the stream back behind the payload, so a caller can go on writing there.
  out.seekp(end);
  out.flush();
  // Tested after the flush, so an error that shows up while buffered bytes go out is caught as
  // well.
  if (!out) throw std::runtime_error("KVBIN06 write failed");
}

}  // namespace kv
