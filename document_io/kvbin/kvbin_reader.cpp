// Reads the whole ".kvbin" stream into fresh document parts, bounded by the declared payload.
#include "document_io/kvbin/kvbin_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/blocks/block_cycle_text.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/codec/binary_record_reader.h"
#include "core/store/stored_id_load.h"
#include "document_io/kvbin/block_records.h"
#include "document_io/kvbin/component_extensions.h"
#include "document_io/kvbin/entity_records.h"
#include "document_io/kvbin/entity_scan.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/layer_records.h"
#include "document_io/kvbin/layout_names.h"
#include "document_io/kvbin/packed_entity_records.h"
#include "document_io/kvbin/record_bounds.h"
#include "document_io/kvbin/staged_entity_records.h"

namespace kv {

namespace {

// Elements reserved up front for counts read from the file.

struct Header {
  // Either 7 or 6 once readHeader has returned; it chooses the decoder of the entity section and
  // nothing else.
  std::uint16_t version = 0;
  std::uint32_t layerCount = 0;
  std::uint32_t entityCount = 0;
  // Not range-checked with the counts in readHeader; it is judged together with the layers when
  // the table is assigned at the end of the load.
  std::uint32_t currentLayer = 0;
  std::uint32_t definitionCount = 0;
  // The sum over all definitions, not a count per definition, so it can be compared only after the
  // last definition has been read.
  std::uint32_t componentCount = 0;
  std::uint32_t instanceCount = 0;
  std::uint32_t sections = 0;
  std::uint64_t payloadLength = 0;
  // The complement of the running register after the last payload byte.
  std::uint32_t crc = 0;
};

// Takes exactly 64 bytes: 16 up to the layer count, 24 for the six counts and indices, 8 for stamp
// and section flags, which puts the payload length at offset 48, then 8 for that length, 4 for the
// CRC and 4 reserved. The reader gets no CRC pointer because the checksum covers the payload
// alone.
Header readHeader(std::istream& in) {
  BinaryRecordReader reader{&in, kKvbinHeaderBytes, nullptr, 0};
  char magic[8];
  reader.readBytes(magic, sizeof magic);
  if (std::memcmp(magic, kKvbinMagic, sizeof magic) != 0) {
    throw std::runtime_error("bad KVBIN06 header");
  }
  Header header;
  header.version = reader.readU16();
  const std::uint16_t headerLength = reader.readU16();
  const std::uint32_t features = reader.readU32();
  header.layerCount = reader.readU32();
  header.entityCount = reader.readU32();
  header.currentLayer = reader.readU32();
  header.definitionCount = reader.readU32();
  header.componentCount = reader.readU32();
  header.instanceCount = reader.readU32();
  const std::uint32_t stamp = reader.readU32();
  header.sections = reader.readU32();
  header.payloadLength = reader.readU64();
  header.crc = reader.readU32();
  // Read to be consumed: without it the stream would stand at byte 60 and the payload would start
  // four bytes early.
  reader.readU32();  // reserved
  // Features and sections are tested as masks, so extra bits pass while a missing required one
  // fails: features 7 is accepted, features 1 is not. Version, header length and stamp must match
  // exactly.
  if ((header.version != kKvbinVersion && header.version != kKvbinFixedRecordsVersion) ||
      headerLength != kKvbinHeaderBytes || stamp != kKvbinFormatStamp ||
      (features & kKvbinRequiredFeatures) != kKvbinRequiredFeatures ||
      (header.sections & kKvbinRequiredSections) != kKvbinRequiredSections) {
    throw std::runtime_error(
        "unsupported KVBIN06 header: v1.0.3 strict true-instancing/XREF provenance required");
  }
  // The counts are bounded here because the loops and reservations that follow run on them. Zero
  // layers is refused, while zero entities, definitions or instances is a valid file.
  if (header.layerCount < 1 || header.layerCount > kKvbinMaxLayers ||
      header.entityCount > kKvbinMaxEntities || header.definitionCount > kKvbinMaxDefinitions ||
      header.componentCount > kKvbinMaxComponents || header.instanceCount > kKvbinMaxInstances ||
      header.payloadLength > kKvbinMaxPayloadBytes) {
    throw std::runtime_error("KVBIN06 safety limit exceeded");
  }
  return header;
}

// Decodes the entity section of version 6. Each record is first offered to the staged decoder; one
// it declines is read field by field. Both paths fill the same store, and the scan's counts
// reserve its room before the first record goes in.
void readFixedEntities(BinaryRecordReader& reader, GeometryStore& store, std::uint32_t count) {
  store.reserveForImport(scanKvbinEntityCounts(reader, count));
  StoredIdLoad load(store);
  std::vector<Vec2> points;
  for (std::uint32_t i = 0; i < count; ++i) {
    // A false return must leave the reader at the record's first byte, since the code below reads
    // the same header again from its start. The points vector is passed to each call so that it
    // can be reused between records.
    if (readStagedKvbinEntity(reader, load, points)) continue;
    if (reader.remaining < kKvbinEntityHeaderBytes) {
      throw std::runtime_error("truncated KVBIN06 entity header");
    }
    const std::uint8_t kind = reader.readU8();
    const std::uint8_t version = reader.readU8();
    const std::uint16_t styleWord = reader.readU16();
    const std::uint32_t bodyLength = reader.readU32();
    const std::uint64_t id = reader.readU64();
    // The body has to hold at least its 12-byte style block and must end within the payload, so a
    // length of 11 is refused, as is one larger than what remains. Id 0 is never a valid entity.
    if (version != kKvbinEntityRecordVersion || id == 0 || bodyLength < kKvbinStyleBlockBytes ||
        bodyLength > reader.remaining) {
      throw std::runtime_error("invalid KVBIN06 entity record");
    }
    readKvbinEntity(reader, store, kind, id, bodyLength, styleWord);
  }
}

// An unusable drawing-wide scale (zero, negative, infinite or NaN) falls back to 1 instead of
// failing the load; only missing bytes throw, with the caller's message. The per-entity scales are
// stricter and refuse such a value.
double readScaleTail(BinaryRecordReader& reader, const char* truncated) {
  if (reader.remaining < 8) throw std::runtime_error(truncated);
  const double value = readF64(reader);
  return std::isfinite(value) && value > 0.0 ? value : 1.0;
}

// Must run after the entity section, because each record names an entity that has to be in the
// store already. A record is 16 bytes, the id and then the scale as a double.
void readEntityLinetypeScales(BinaryRecordReader& reader, GeometryStore& store,
                              std::uint32_t entityCount) {
  if (reader.remaining < 4) {
    throw std::runtime_error("KVBIN06 entity linetype-scale tail truncated");
  }
  const std::uint32_t count = reader.readU32();
  if (count > entityCount) {
    throw std::runtime_error("KVBIN06 entity linetype-scale count exceeds entity count");
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (reader.remaining < 16) {
      throw std::runtime_error("KVBIN06 entity linetype-scale record truncated");
    }
    const std::uint64_t id = reader.readU64();
    const double value = readF64(reader);
    if (!store.containsEntity(id) || !std::isfinite(value) || !(value > 0.0)) {
      throw std::runtime_error("invalid KVBIN06 entity linetype-scale record");
    }
    // The style is fetched, changed and put back, so that layer, colour and the other properties
    // set by the entity record survive.
    EntityStyle style = store.entityStyleOrDefault(id);
    style.linetypeScale = static_cast<float>(value);
    if (!store.setEntityStyle(id, style)) {
      throw std::runtime_error("failed restoring entity linetype scale");
    }
  }
}

// Zero is refused because an entry exists only for something that has a height; the upper limit
// itself, 1e12, is accepted.
bool isValidSolarHeight(double height) {
  return std::isfinite(height) && height > 0.0 && height <= kKvbinMaxSolarHeight;
}

// Both counts come first, then the entity pairs, then the block pairs, at 16 bytes each: 3 entity
// heights and 2 block heights need 80 bytes, checked before any is read. A repeated id within
// either list is refused through the failed emplace.
void readSolarHeights(BinaryRecordReader& reader, const GeometryStore& store, const Header& header,
                      KvbinContent& content) {
  if (reader.remaining < 8) throw std::runtime_error("KVBIN06 solar tail truncated");
  const std::uint32_t entityHeights = reader.readU32();
  const std::uint32_t blockHeights = reader.readU32();
  if (entityHeights > header.entityCount || blockHeights > header.instanceCount ||
      reader.remaining < 16ull * (static_cast<std::uint64_t>(entityHeights) + blockHeights)) {
    throw std::runtime_error("KVBIN06 solar height count invalid");
  }
  for (std::uint32_t i = 0; i < entityHeights; ++i) {
    const std::uint64_t id = reader.readU64();
    const double height = readF64(reader);
    if (!store.containsEntity(id) || !isValidSolarHeight(height) ||
        !content.entitySolarHeights.emplace(id, height).second) {
      throw std::runtime_error("KVBIN06 solar entity height invalid");
    }
  }
  // Block ids cannot be looked up yet, as the block tree is still empty at this point;
  // readKvbinParts checks them once the tree has adopted its instances.
  for (std::uint32_t i = 0; i < blockHeights; ++i) {
    const std::uint64_t id = reader.readU64();
    const double height = readF64(reader);
    if (!isValidSolarHeight(height) || !content.blockSolarHeights.emplace(id, height).second) {
      throw std::runtime_error("KVBIN06 solar block height invalid");
    }
  }
}

// Each entry gives an entity its handle and, for a kind other than 0, a source made of a pose, a
// payload and an optional preview. The entities must be in the store before this runs.
void readCadSources(BinaryRecordReader& reader, GeometryStore& store, std::uint32_t entityCount) {
  const std::uint32_t count = reader.readU32();
  if (count > entityCount) throw std::runtime_error("CAD source count exceeds entity count");
  std::unordered_set<std::uint64_t> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t id = reader.readU64();
    const std::uint64_t handle = reader.readU64();
    const std::uint8_t kind = reader.readU8();
    if (!seen.insert(id).second) throw std::runtime_error("Duplicate CAD source entity");
    if (!store.containsEntity(id) || kind > kKvbinMaxCadSourceKind) {
      throw std::runtime_error("Invalid CAD source entity");
    }
    // Set before the kind is examined, because an entry of kind 0 consists of the handle alone and
    // has no further bytes to read.
    store.setEntityHandle(id, handle);
    if (kind == 0) continue;
    auto source = makeCadEntitySource();
    source->kind = static_cast<CadSourceKind>(kind);
    AffineFunction2D& pose = source->placement;
    // The list is the order in the file: the translation, then the matrix column by column.
    // Reordering it would still load but would transpose or shift the pose.
    for (double* value : {&pose.tx, &pose.ty, &pose.m00, &pose.m10, &pose.m01, &pose.m11}) {
      *value = readF64(reader);
      if (!std::isfinite(*value)) throw std::runtime_error("Nonfinite CAD source pose");
    }
    const std::uint32_t payloadLength = reader.readU32();
    // Checked before the allocation below, so a length beyond the limit or beyond the payload's
    // end never reserves memory.
    if (payloadLength > kKvbinMaxCadSourceBytes || payloadLength > reader.remaining) {
      throw std::runtime_error("CAD source payload exceeds bound");
    }
    auto payload = std::make_shared<CadPayload>(payloadLength);
    reader.readBytes(payload->data(), payloadLength);
    source->payload = std::move(payload);
    const std::uint32_t width = reader.readU32();
    const std::uint32_t height = reader.readU32();
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(width) * height * 4;
    if ((width == 0) != (height == 0) || pixelBytes > kKvbinMaxCadSourceBytes ||
        pixelBytes > reader.remaining) {
      throw std::runtime_error("CAD preview exceeds bound");
    }
    // Width and height of zero mean that there is no preview, which leaves the source's pointer
    // unset; a single zero has been refused above.
    if (width != 0) {
      auto preview = std::make_shared<CadRasterPreview>();
      preview->width = width;
      preview->height = height;
      preview->pixels.resize(pixelBytes);
      reader.readBytes(preview->pixels.data(), pixelBytes);
      source->preview = std::move(preview);
    }
    store.setCadSource(id, std::move(source));
  }
}

// Returns pairs of instance id and order value in file order. They are only collected here:
// whether an id names an instance is settled when readKvbinParts applies them. A value of 0 and a
// repeated id are refused.
std::vector<std::pair<std::uint64_t, std::uint64_t>> readDrawOrder(BinaryRecordReader& reader,
                                                                   std::uint32_t instanceCount) {
  const std::uint32_t count = reader.readU32();
  if (count > instanceCount) throw std::runtime_error("CAD block draw-order count exceeds limit");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
  // A count of 10000000 reserves 65536 pairs; the vector grows past that only as pairs are really
  // read.
  order.reserve(std::min<std::size_t>(count, kKvbinReserveCap));
  std::unordered_set<std::uint64_t> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t id = reader.readU64();
    const std::uint64_t value = reader.readU64();
    if (value == 0 || !seen.insert(id).second) {
      throw std::runtime_error("Invalid CAD block draw order");
    }
    order.emplace_back(id, value);
  }
  return order;
}

}  // namespace

// The sections are read one after another with no offsets between them, so the order of the calls
// is the format: moving, skipping or adding a read shifts everything behind it. Work falls into
// three stages: decode the payload into locals, verify its length and CRC, then build the layer
// table and block tree and resolve the references that need them.
void readKvbinParts(std::istream& in, KvbinContent& content) {
  const Header header = readHeader(in);
  // The CRC starts with all bits set, is updated by the reader through the pointer, and is
  // complemented for the comparison at the end.
  std::uint32_t crc = 0xFFFFFFFFu;
  std::vector<char> block(kKvbinStagingBlockBytes);
  // The declared payload length becomes the reader's remaining count, which the section readers
  // test against and which has to reach exactly zero.
  BinaryRecordReader reader{&in, header.payloadLength, &crc, 0, block};
  KvbinContent loaded;

  LayerTable prepared;
  std::vector<LayerRecord>& layers = prepared.mutableRecords();
  // Whatever records a new table starts with are dropped, so that layer indices match the
  // positions in the file.
  layers.clear();
  layers.reserve(std::min<std::size_t>(header.layerCount, kKvbinReserveCap));
  for (std::uint32_t i = 0; i < header.layerCount; ++i)
    layers.push_back(readKvbinLayer(reader));

  if (header.version == kKvbinFixedRecordsVersion) {
    readFixedEntities(reader, loaded.store, header.entityCount);
  } else {
    readKvbinPackedEntities(reader, loaded.store, header.entityCount);
  }

  std::vector<BlockDefinition> definitions;
  definitions.reserve(std::min<std::size_t>(header.definitionCount, kKvbinReserveCap));
  // Passed by reference through every definition, so it accumulates their components. Once it
  // matches the header it also serves as the component count for the placement and extension
  // sections.
  std::uint64_t componentTotal = 0;
  for (std::uint32_t i = 0; i < header.definitionCount; ++i) {
    definitions.push_back(readKvbinBlockDefinition(reader, componentTotal));
  }
  if (componentTotal != header.componentCount) {
    throw std::runtime_error("KVBIN06 component count mismatch");
  }
  std::vector<BlockInstance> instances;
  instances.reserve(std::min<std::size_t>(header.instanceCount, kKvbinReserveCap));
  for (std::uint32_t i = 0; i < header.instanceCount; ++i) {
    instances.push_back(readKvbinBlockInstance(reader));
  }

  if (header.sections & kKvbinHasLinetypeScale) {
    loaded.linetypeScale = readScaleTail(reader, "KVBIN06 linetype-scale tail truncated");
  }
  // The flag bits do not give the order of the sections: this one, 0x80, is read before the
  // per-entity scales, 0x40.
  if (header.sections & kKvbinHasCurrentLinetypeScale) {
    loaded.entityLinetypeScale = readScaleTail(reader, "KVBIN06 CELTSCALE tail truncated");
  }
  if (header.sections & kKvbinHasEntityLinetypeScales) {
    readEntityLinetypeScales(reader, loaded.store, header.entityCount);
  }
  if (header.sections & kKvbinHasSolarHeights) {
    readSolarHeights(reader, loaded.store, header, loaded);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> drawOrder;
  // One flag covers two consecutive lists, the entity sources and the block draw order, so both
  // must be read even if one is empty.
  if (header.sections & kKvbinHasCadSources) {
    readCadSources(reader, loaded.store, header.entityCount);
    drawOrder = readDrawOrder(reader, header.instanceCount);
  }
  std::vector<KvbinSourceMatrix> componentMatrices;
  std::vector<KvbinSourceMatrix> instanceMatrices;
  // The pointers lead into the definitions' own component vectors, letting later sections amend
  // components in place. Those vectors must not grow or be reordered while the map is in use, and
  // the map must not be used after the definitions are moved into the tree. It is built if either
  // section that needs it is present.
  std::unordered_map<std::uint64_t, BlockComponent*> componentsById;
  if (header.sections & (kKvbinHasPlacementTables | kKvbinHasComponentExtensions)) {
    for (BlockDefinition& definition : definitions) {
      for (BlockComponent& component : definition.components) {
        componentsById.emplace(component.componentId, &component);
      }
    }
  }
  std::unordered_map<std::uint32_t, BlockDefinition*> definitionsById;
  if (header.sections & (kKvbinHasPlacementTables | kKvbinHasLayoutNames)) {
    for (BlockDefinition& definition : definitions)
      definitionsById.emplace(definition.id, &definition);
  }
  // Five tables in fixed order. The first three amend components, instances and definitions
  // through the pointer maps; the two matrix tables are only gathered, with the id sets passed
  // along, and are applied after the tree exists.
  if (header.sections & kKvbinHasPlacementTables) {
    std::unordered_set<std::uint64_t> componentIds;
    for (BlockDefinition& definition : definitions) {
      for (BlockComponent& component : definition.components) {
        componentIds.insert(component.componentId);
      }
    }
    std::unordered_map<std::uint64_t, BlockInstance*> instancesById;
    std::unordered_set<std::uint64_t> instanceIds;
    for (BlockInstance& instance : instances) {
      instancesById.emplace(instance.instanceId, &instance);
      instanceIds.insert(instance.instanceId);
    }
    readKvbinComponentPlacementSources(reader, componentsById, componentTotal);
    readKvbinInstancePlacementSources(reader, instancesById, instances.size());
    readKvbinBlockBaseHeights(reader, definitionsById, definitions.size());
    readKvbinSourceMatrices(reader, componentMatrices, componentIds, componentTotal);
    readKvbinSourceMatrices(reader, instanceMatrices, instanceIds, instances.size());
  }
  if (header.sections & kKvbinHasComponentExtensions) {
    readKvbinComponentExtensions(reader, componentsById, componentTotal);
  }
  if (header.sections & kKvbinHasLayoutNames) {
    readKvbinLayoutNames(reader, definitionsById, definitions.size());
  }

  // Leftover bytes count as damage just like a wrong checksum. The test stands after the last
  // section because the CRC is complete only when the whole payload has been consumed, and before
  // the tables are built from the data.
  if (reader.remaining != 0 || ~crc != header.crc) {
    throw std::runtime_error("KVBIN06 CRC/payload mismatch");
  }

  loaded.layers.reset();
  if (!loaded.layers.assignValidated(std::move(prepared), header.currentLayer)) {
    throw std::runtime_error("invalid KVBIN06 layer table");
  }
  // From here on the two vectors are moved from, so every section that needs them or pointers into
  // them has to be finished by now.
  if (!loaded.blocks.adoptLoadedRecords(std::move(definitions), std::move(instances))) {
    throw std::runtime_error("invalid KVBIN06 true-instancing block graph");
  }
  // Ids can be consistent while nested inserts still close a ring, which every walk over the
  // blocks would follow for ever.
  const std::string graphDefect =
      blockGraphDefectText(loaded.blocks, loaded.blocks.definitionGraphDefect());
  if (!graphDefect.empty()) {
    throw std::runtime_error("invalid KVBIN06 true-instancing block graph: " + graphDefect);
  }
  // The matrices are set through the tree's own methods by id, which is possible only after
  // adoption; an id the tree does not accept fails the whole load.
  for (const KvbinSourceMatrix& entry : componentMatrices) {
    if (!loaded.blocks.setComponentTransform3d(entry.first, entry.second)) {
      throw std::runtime_error("Invalid component source matrix reference");
    }
  }
  for (const KvbinSourceMatrix& entry : instanceMatrices) {
    if (!loaded.blocks.setInstanceTransform3d(entry.first, entry.second)) {
      throw std::runtime_error("Invalid instance source matrix reference");
    }
  }
  // The order value is stored as the instance's source handle. Since it is written straight
  // through the pointer, the tree's revision is bumped by hand.
  for (const auto& [id, value] : drawOrder) {
    BlockInstance* instance = loaded.blocks.findInstance(id);
    if (instance == nullptr) throw std::runtime_error("Invalid CAD block draw-order reference");
    instance->sourceHandle = value;
    loaded.blocks.bumpRevision();
  }
  // Completes the check that readSolarHeights had to leave open: each height must belong to an
  // instance that is now in the tree.
  for (const auto& [id, height] : loaded.blockSolarHeights) {
    if (loaded.blocks.findInstance(id) == nullptr) {
      throw std::runtime_error("KVBIN06 solar block reference invalid");
    }
  }
  // The single write to the caller's content, after the last check that can throw, so a failed
  // load leaves it as it was.
  content = std::move(loaded);
}

}  // namespace kv
