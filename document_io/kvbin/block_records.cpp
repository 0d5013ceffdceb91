// Block definition, block instance, placement-source, base-height and source-matrix records.
#include "document_io/kvbin/block_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/insert_tail.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/record_bounds.h"

namespace kv {

namespace {

// Record length range of definitions (after the length field); the upper bound keeps one
// record's allocations within a quarter GiB.
constexpr std::uint64_t kMinDefinitionBytes = 48;
// The limit holds on both sides: the length functions refuse a longer record before anything is
// written, and the reader refuses the length field before it reads further.
constexpr std::uint64_t kMaxDefinitionBytes = 268435456;
constexpr std::uint64_t kMinInstanceBytes = 132;
constexpr std::uint64_t kMaxInstanceBytes = 268435456;
// Fixed bytes of a definition record, of one component and of an instance record.
constexpr std::uint64_t kDefinitionFixedBytes = 84;
// Made up of 28 bytes of ids, flags and padding, 72 bytes of placement and two 4-byte string
// lengths.
constexpr std::uint64_t kComponentFixedBytes = 108;
// Made up of 56 bytes of ids, lock flag and padding, 72 bytes of placement, the 4-byte handle
// length and the 4-byte title field count.
constexpr std::uint64_t kInstanceFixedBytes = 136;
// Bytes that follow the components: base point, flags, dynamic source id, path length.
constexpr std::uint64_t kDefinitionProvenanceBytes = 28;
// Title fields of one instance.
constexpr std::uint32_t kMaxTitleFields = 1000000;
// One placement-source payload: 64 MiB.
constexpr std::uint64_t kMaxPlacementSourceBytes = 67108864;
// Elements reserved up front for counts read from the file.
constexpr std::uint64_t kSourceMatrixBytes = 136;
// How records name instances in the messages of their tail.
constexpr std::string_view kInstanceOwner = "block instance";

// Stores the transform as a full 3 by 3 matrix, row by row, with 0, 0, 1 as the last row. That
// makes nine doubles or 72 bytes, a size the fixed record lengths count on.
void writePlacement(BinaryRecordWriter& writer, const AffineFunction2D& placement) {
  for (double value : {placement.m00, placement.m01, placement.tx, placement.m10, placement.m11,
                       placement.ty, 0.0, 0.0, 1.0}) {
    writeF64(writer, value);
  }
}

// Mirrors writePlacement. The order of the reads is the file order, and the 24 skipped bytes are
// the three doubles of the constant last row, whose values are not looked at.
AffineFunction2D readPlacement(BinaryRecordReader& reader) {
  AffineFunction2D placement;
  placement.m00 = readF64(reader);
  placement.m01 = readF64(reader);
  placement.tx = readF64(reader);
  placement.m10 = readF64(reader);
  placement.m11 = readF64(reader);
  placement.ty = readF64(reader);
  skipBytes(reader, 24);
  return placement;
}

// Both limits are tested on the 64-bit value, before the cast could cut it down. A length of 5 GiB
// gets the first message, one of 300 MiB the caller's own.
std::uint32_t checkedRecordLength(std::uint64_t length, std::uint64_t maximum,
                                  const char* tooLarge) {
  if (length > 0xFFFFFFFFull) throw std::runtime_error("entity record exceeds 4 GiB");
  if (length > maximum) throw std::runtime_error(tooLarge);
  return static_cast<std::uint32_t>(length);
}

// Throws with the caller's message when the payload is missing, empty or above 64 MiB. The
// returned pointer is borrowed from the source, which must outlive its use.
const CadPayload* checkedPlacementPayload(const CadEntitySource& source, const char* message) {
  const CadPayload* payload = source.payload.get();
  if (payload == nullptr || payload->empty() || payload->size() > kMaxPlacementSourceBytes) {
    throw std::runtime_error(message);
  }
  // The reader rebuilds the source as spatial metadata and decodes it; refuse what it would.
  CadEntitySource asRead;
  // The copy shares the payload and exists only for this trial decode, so the caller's source
  // keeps its own kind and fields.
  asRead.kind = CadSourceKind::kSpatialMetadata;
  asRead.payload = source.payload;
  decodeCadSourceFields(&asRead);
  return payload;
}

// Size of the section that writePlacementSources produces: 4 bytes of count, then 12 bytes of id
// and length plus the payload per source. Payloads of 100 and 50 bytes and a third owner without a
// source give 4 + 112 + 62 = 178.
template <typename Owner>
std::uint64_t placementSourcesSize(const std::vector<const Owner*>& owners, const char* message) {
  std::uint64_t size = 4;
  for (const Owner* owner : owners) {
    if (!owner->textSource) continue;
    size += 12 + checkedPlacementPayload(*owner->textSource, message)->size();
  }
  return size;
}

// One body serves components and instances; idMember picks the field that identifies the owner in
// the file. Owners without a source leave no trace, so the count needs a pass of its own before
// the entries.
template <typename Owner>
void writePlacementSources(BinaryRecordWriter& writer, const std::vector<const Owner*>& owners,
                           std::uint64_t Owner::*idMember, const char* message) {
  std::uint32_t count = 0;
  for (const Owner* owner : owners)
    count += owner->textSource ? 1 : 0;
  writer.writeU32(count);
  for (const Owner* owner : owners) {
    if (!owner->textSource) continue;
    // The check runs again here, so the cast of the size to 32 bits holds even if the size
    // function was not called first.
    const CadPayload* payload = checkedPlacementPayload(*owner->textSource, message);
    writer.writeU64(owner->*idMember);
    writer.writeU32(static_cast<std::uint32_t>(payload->size()));
    writer.writeBytes(payload->data(), payload->size());
  }
}

// Attaches the stored sources to owners that have already been read. The map's pointers must stay
// valid throughout, so the containers behind them must not reallocate meanwhile. A throw midway
// leaves the sources attached so far in place.
template <typename Owner>
void readPlacementSources(BinaryRecordReader& reader,
                          std::unordered_map<std::uint64_t, Owner*>& owners,
                          std::uint64_t ownerCount) {
  const std::uint32_t count = reader.readU32();
  // An owner has at most one source, so a larger count can be refused before any entry is read.
  if (count > ownerCount) throw std::runtime_error("Placement source count overflow");
  std::unordered_set<std::uint64_t> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t ownerId = reader.readU64();
    const auto found = owners.find(ownerId);
    // An id must belong to a known owner and appear only once; insert returns false in second for
    // a repeated id.
    if (found == owners.end() || !seen.insert(ownerId).second) {
      throw std::runtime_error("Invalid placement source identity");
    }
    const std::uint32_t length = reader.readU32();
    // The length is compared with the limit and with the bytes left before the buffer is
    // allocated, so a damaged length cannot request a huge block.
    if (length == 0 || length > kMaxPlacementSourceBytes || length > reader.remaining) {
      throw std::runtime_error("Invalid placement source length");
    }
    auto payload = std::make_shared<CadPayload>(length);
    reader.readBytes(payload->data(), length);
    auto source = makeCadEntitySource();
    source->kind = CadSourceKind::kSpatialMetadata;
    source->payload = std::move(payload);
    // Decoding comes before the assignment, so a payload that fails to decode is not attached to
    // its owner.
    decodeCadSourceFields(source.get());
    found->second->textSource = std::move(source);
  }
}

}  // namespace

// Gives the record length without the 4-byte length field itself, and throws if a string or the
// total is too large. A name of 1 byte, a handle of 2 and no path or components give 84 + 3 = 87;
// a component with a 1-byte name and no handle adds 109, making 196.
std::uint64_t kvbinBlockDefinitionLength(const BlockDefinition& definition) {
  requireKvbinStringFits(definition.name.size());
  requireKvbinStringFits(definition.handle.size());
  requireKvbinStringFits(definition.referencePath.size());
  std::uint64_t length = kDefinitionFixedBytes + definition.name.size() + definition.handle.size() +
                         definition.referencePath.size();
  for (const BlockComponent& component : definition.components) {
    requireKvbinStringFits(component.name.size());
    requireKvbinStringFits(component.handle.size());
    length += kComponentFixedBytes + component.name.size() + component.handle.size();
  }
  checkedRecordLength(length, kMaxDefinitionBytes, "KVBIN06 block definition exceeds 256 MiB");
  return length;
}

// The length stands in front of the record, so it is worked out before the first byte goes out and
// compared with the real count at the end. The order of the fields must stay the same as in
// readKvbinBlockDefinition.
void writeKvbinBlockDefinition(BinaryRecordWriter& writer, const BlockDefinition& definition) {
  const std::uint64_t length = kvbinBlockDefinitionLength(definition);
  writer.writeU32(static_cast<std::uint32_t>(length));
  const std::uint64_t start = writer.bytesWritten;
  writer.writeU32(definition.id);
  writer.writeU8(definition.titleBlock);
  writer.writeU8(definition.boundsValid ? 1 : 0);
  writer.writeU16(0);
  // Floats travel as their bit patterns, so the reader gets back exactly the same values without
  // any conversion.
  for (float value : definition.bounds)
    writer.writeU32(std::bit_cast<std::uint32_t>(value));
  for (float value : definition.parameters)
    writer.writeU32(std::bit_cast<std::uint32_t>(value));
  writer.writeString(definition.name);
  writer.writeString(definition.handle);
  writer.writeU32(static_cast<std::uint32_t>(definition.components.size()));
  for (const BlockComponent& component : definition.components) {
    writer.writeU64(component.componentId);
    writer.writeU8(component.kind);
    writer.writeU8(component.locked ? 1 : 0);
    writer.writeU16(0);
    writer.writeU64(component.entityId);
    writer.writeU32(component.definitionId);
    writer.writeU32(0);
    writePlacement(writer, component.placement);
    writer.writeString(component.name);
    writer.writeString(component.handle);
  }
  // From here on come the 28 bytes of kDefinitionProvenanceBytes plus the path text. They are
  // written for ordinary blocks as well, because the reader insists on them.
  writeF64(writer, definition.basePoint.x);
  writeF64(writer, definition.basePoint.y);
  writer.writeU8(definition.externalReference ? 1 : 0);
  writer.writeU8(definition.overlay);
  writer.writeU16(0);
  writer.writeU32(definition.dynamicSourceDefinitionId);
  writer.writeString(definition.referencePath);
  // Catches a field that was added to the writer but not to the length function, or the other way
  // round. By then the bytes have already gone to the writer, so the output must be given up.
  if (writer.bytesWritten - start != length) {
    throw std::runtime_error("KVBIN06 block definition size mismatch");
  }
}

// componentTotal runs on across calls: the caller passes the same counter for a series of
// definitions, so the component limit applies to their sum and not to one block.
BlockDefinition readKvbinBlockDefinition(BinaryRecordReader& reader,
                                         std::uint64_t& componentTotal) {
  const std::uint32_t length = reader.readU32();
  if (length < kMinDefinitionBytes || length > kMaxDefinitionBytes) {
    throw std::runtime_error("invalid KVBIN06 block definition length");
  }
  // Taken after the length field, so the differences below compare directly with length.
  const std::uint64_t start = reader.bytesRead;
  BlockDefinition definition;
  definition.id = reader.readU32();
  definition.titleBlock = reader.readU8();
  definition.boundsValid = reader.readU8() != 0 ? 1 : 0;
  reader.readU16();
  for (float& value : definition.bounds)
    value = std::bit_cast<float>(reader.readU32());
  for (float& value : definition.parameters)
    value = std::bit_cast<float>(reader.readU32());
  definition.name = reader.readString(kKvbinMaxStringBytes);
  definition.handle = reader.readString(kKvbinMaxStringBytes);
  const std::uint32_t componentCount = reader.readU32();
  // Tested before the reserve and the loop. The sum is formed in 64 bits, so a large 32-bit count
  // cannot wrap it round.
  if (componentTotal + componentCount > kKvbinMaxComponents) {
    throw std::runtime_error("KVBIN06 block component safety limit exceeded");
  }
  componentTotal += componentCount;
  // The count is only a claim by the file, so the reservation is capped; beyond the cap the vector
  // grows with components that were really read.
  definition.components.reserve(std::min<std::size_t>(componentCount, kKvbinReserveCap));
  for (std::uint32_t i = 0; i < componentCount; ++i) {
    BlockComponent component;
    component.componentId = reader.readU64();
    component.kind = reader.readU8();
    component.locked = reader.readU8() != 0 ? 1 : 0;
    reader.readU16();
    component.entityId = reader.readU64();
    component.definitionId = reader.readU32();
    reader.readU32();
    component.placement = readPlacement(reader);
    component.name = reader.readString(kKvbinMaxStringBytes);
    component.handle = reader.readString(kKvbinMaxStringBytes);
    // The member list has no place of its own in the record and is rebuilt here, in component
    // order. Components of another kind or with entity id 0 are left out.
    if (component.kind == kBlockComponentEntity && component.entityId != 0) {
      definition.memberEntityIds.push_back(component.entityId);
    }
    definition.components.push_back(std::move(component));
    // Testing after each component stops a wrong count soon after the record's end instead of
    // letting it eat through the records that follow.
    if (reader.bytesRead - start > length) {
      throw std::runtime_error("KVBIN06 block definition overflow");
    }
  }
  // Needed besides the test in the loop, since that one does not run when there are no components.
  // It also keeps the unsigned subtraction below from wrapping.
  if (reader.bytesRead - start > length) {
    throw std::runtime_error("KVBIN06 block definition overflow");
  }
  // With empty strings and no components 56 bytes are used at this point, so a length of 84 leaves
  // exactly the 28 needed, while 83 is refused.
  if (length - (reader.bytesRead - start) < kDefinitionProvenanceBytes) {
    throw std::runtime_error("KVBIN06 block definition lacks required v1.0.3 provenance");
  }
  definition.basePoint.x = readF64(reader);
  definition.basePoint.y = readF64(reader);
  definition.externalReference = reader.readU8() != 0 ? 1 : 0;
  const std::uint8_t overlay = reader.readU8();
  reader.readU16();
  definition.dynamicSourceDefinitionId = reader.readU32();
  // The path is read in any case to move past its bytes. It is kept, like the overlay byte, only
  // for an external reference.
  std::string path = reader.readString(kKvbinMaxStringBytes);
  if (definition.externalReference) {
    definition.overlay = overlay;
    definition.referencePath = std::move(path);
  }
  // The record must end exactly here. Unlike block instances, definitions may not carry unknown
  // bytes at the end.
  if (reader.bytesRead - start != length) {
    throw std::runtime_error("KVBIN06 block definition has unsupported compatibility tail");
  }
  return definition;
}

// Gives the record length without its length field. An instance with no handle, title fields or
// optional parts takes 136 bytes; a title field of 3 and 5 bytes adds 8 + 8 = 16.
std::uint64_t kvbinBlockInstanceLength(const BlockInstance& instance) {
  requireKvbinStringFits(instance.handle.size());
  if (instance.titleFields.size() > kMaxTitleFields) {
    throw std::runtime_error("KVBIN06 title field safety limit exceeded");
  }
  std::uint64_t length = kInstanceFixedBytes + instance.handle.size();
  for (const BlockTitleField& field : instance.titleFields) {
    requireKvbinStringFits(field.first.size());
    requireKvbinStringFits(field.second.size());
    length += 8 + field.first.size() + field.second.size();
  }
  // Instances without a clip, attribute values or a style of their own keep the record they
  // always had; the style follows the tail, which it brings along even when empty, and the
  // attribute flags follow the style.
  const bool flagged = kvbinAttributeFlagsNeeded(instance.attributeValues);
  // Flags force the style to be written even if it is not needed itself, because the reader looks
  // for flags only after it has found a style.
  const bool styled = flagged || kvbinInsertStyleNeeded(instance.insertStyle);
  if (styled || kvbinInsertTailNeeded(instance.clip, instance.attributeValues)) {
    // The extra 4 bytes are the tag that announces the tail.
    length += 4 + kvbinInsertTailBytes(instance.clip, instance.attributeValues, kInstanceOwner);
  }
  if (styled) length += kKvbinInsertStyleBytes;
  if (flagged) length += kvbinAttributeFlagsBytes(instance.attributeValues);
  checkedRecordLength(length, kMaxInstanceBytes, "KVBIN06 block instance exceeds 256 MiB");
  return length;
}

// Writes the fixed fields, then the optional parts in the order tag, tail, style, flags. The
// reader has no other sign of which parts are present, so this order must not change.
void writeKvbinBlockInstance(BinaryRecordWriter& writer, const BlockInstance& instance) {
  const std::uint64_t length = kvbinBlockInstanceLength(instance);
  writer.writeU32(static_cast<std::uint32_t>(length));
  const std::uint64_t start = writer.bytesWritten;
  writer.writeU64(instance.instanceId);
  writer.writeU64(instance.sequence);
  writer.writeU64(instance.branch);
  writer.writeU32(instance.definitionId);
  writer.writeU32(0);
  writer.writeU64(instance.parentInstanceId);
  writer.writeU64(instance.parentComponentId);
  writer.writeU8(instance.locked ? 1 : 0);
  // Together with the lock byte these zeros fill 8 bytes; the reader skips them unread.
  for (int i = 0; i < 7; ++i)
    writer.writeU8(0);
  writePlacement(writer, instance.placement);
  writer.writeString(instance.handle);
  writer.writeU32(static_cast<std::uint32_t>(instance.titleFields.size()));
  for (const BlockTitleField& field : instance.titleFields) {
    writer.writeString(field.first);
    writer.writeString(field.second);
  }
  // These conditions repeat those in kvbinBlockInstanceLength and must be changed together with
  // them, or the size check at the end throws.
  const bool flagged = kvbinAttributeFlagsNeeded(instance.attributeValues);
  const bool styled = flagged || kvbinInsertStyleNeeded(instance.insertStyle);
  if (styled || kvbinInsertTailNeeded(instance.clip, instance.attributeValues)) {
    writer.writeU32(kKvbinInstanceTag);
    writeKvbinInsertTail(writer, instance.clip, instance.attributeValues);
  }
  if (styled) writeKvbinInsertStyle(writer, instance.insertStyle);
  if (flagged) writeKvbinAttributeFlags(writer, instance.attributeValues);
  if (writer.bytesWritten - start != length) {
    throw std::runtime_error("KVBIN06 block instance size mismatch");
  }
}

// Reads the fixed fields and title fields strictly, then accepts a tail only under the known tag.
// Whatever else the record holds is skipped by means of its length.
BlockInstance readKvbinBlockInstance(BinaryRecordReader& reader) {
  const std::uint32_t length = reader.readU32();
  if (length < kMinInstanceBytes || length > kMaxInstanceBytes) {
    throw std::runtime_error("invalid KVBIN06 block instance length");
  }
  const std::uint64_t start = reader.bytesRead;
  BlockInstance instance;
  instance.instanceId = reader.readU64();
  instance.sequence = reader.readU64();
  instance.branch = reader.readU64();
  instance.definitionId = reader.readU32();
  reader.readU32();
  instance.parentInstanceId = reader.readU64();
  instance.parentComponentId = reader.readU64();
  instance.locked = reader.readU8() != 0 ? 1 : 0;
  skipBytes(reader, 7);
  instance.placement = readPlacement(reader);
  instance.handle = reader.readString(kKvbinMaxStringBytes);
  const std::uint32_t fieldCount = reader.readU32();
  if (fieldCount > kMaxTitleFields) {
    throw std::runtime_error("KVBIN06 title field safety limit exceeded");
  }
  // As with components, the reservation is capped and the vector grows beyond it only with fields
  // that were really read.
  instance.titleFields.reserve(std::min<std::size_t>(fieldCount, kKvbinReserveCap));
  for (std::uint32_t i = 0; i < fieldCount; ++i) {
    BlockTitleField field;
    field.first = reader.readString(kKvbinMaxStringBytes);
    field.second = reader.readString(kKvbinMaxStringBytes);
    instance.titleFields.push_back(std::move(field));
    if (reader.bytesRead - start > length) {
      throw std::runtime_error("KVBIN06 block instance overflow");
    }
  }
  std::uint64_t used = reader.bytesRead - start;
  // Covers a record without title fields, where the loop did not test, and makes length - used
  // below a valid unsigned subtraction.
  if (used > length) throw std::runtime_error("KVBIN06 block instance overflow");
  // Fewer than four bytes cannot hold a tag; a tail under another tag is left for whoever
  // wrote it, like any other bytes after the fields.
  if (length - used >= 4) {
    const std::uint32_t tag = reader.readU32();
    if (tag == kKvbinInstanceTag) {
      const KvbinTailReader tail{reader, start, length, kInstanceOwner};
      readKvbinInsertTail(tail, instance.clip, instance.attributeValues);
      // The flags stand behind the style, so they are looked for only when a style was there.
      if (readKvbinInsertStyle(tail, instance.insertStyle))
        readKvbinAttributeFlags(tail, instance.attributeValues);
    }
    // Counted again because at least the tag has been consumed, even if it was not recognised.
    used = reader.bytesRead - start;
  }
  // Moves to the end of the record so that the next read starts in the right place. With a length
  // of 150, 136 bytes of fields and a foreign tag, used is 140 and 10 bytes are skipped.
  skipBytes(reader, length - used);
  return instance;
}

// Pass the same list as to writeKvbinComponentPlacementSources, otherwise the size given here does
// not fit the bytes written.
std::uint64_t kvbinComponentPlacementSourcesSize(const std::vector<const BlockComponent*>& owners) {
  return placementSourcesSize(owners, "Invalid component 3D source");
}

std::uint64_t kvbinInstancePlacementSourcesSize(const std::vector<const BlockInstance*>& owners) {
  return placementSourcesSize(owners, "Invalid placement 3D source");
}

// Entries are filed under componentId, so the map given to readKvbinComponentPlacementSources must
// be keyed by that id.
void writeKvbinComponentPlacementSources(BinaryRecordWriter& writer,
                                         const std::vector<const BlockComponent*>& components) {
  writePlacementSources(writer, components, &BlockComponent::componentId,
                        "Invalid component 3D source");
}

// Entries are filed under instanceId, the key that the reading side needs in its map.
void writeKvbinInstancePlacementSources(BinaryRecordWriter& writer,
                                        const std::vector<const BlockInstance*>& instances) {
  writePlacementSources(writer, instances, &BlockInstance::instanceId,
                        "Invalid placement 3D source");
}

void readKvbinComponentPlacementSources(
    BinaryRecordReader& reader, std::unordered_map<std::uint64_t, BlockComponent*>& components,
    std::uint64_t componentCount) {
  readPlacementSources(reader, components, componentCount);
}

void readKvbinInstancePlacementSources(BinaryRecordReader& reader,
                                       std::unordered_map<std::uint64_t, BlockInstance*>& instances,
                                       std::uint64_t instanceCount) {
  readPlacementSources(reader, instances, instanceCount);
}

// Counts 4 bytes for the number of entries and 12 for each height other than zero, an id of 4
// bytes and a double. Heights 0, 2.5 and 0 give 16. Negative zero equals zero and is left out too,
// while NaN does not and so reaches the check below.
std::uint64_t kvbinBlockBaseHeightsSize(const std::vector<BlockDefinition>& definitions) {
  std::uint64_t size = 4;
  for (const BlockDefinition& definition : definitions) {
    if (definition.baseZ == 0.0) continue;
    // The reader refuses a non-finite height.
    if (!std::isfinite(definition.baseZ)) throw std::runtime_error("Invalid block base Z");
    size += 12;
  }
  return size;
}

// Applies the same test for zero in both passes, so the count in front agrees with the entries
// that follow.
void writeKvbinBlockBaseHeights(BinaryRecordWriter& writer,
                                const std::vector<BlockDefinition>& definitions) {
  std::uint32_t count = 0;
  for (const BlockDefinition& definition : definitions)
    count += definition.baseZ != 0.0 ? 1 : 0;
  writer.writeU32(count);
  for (const BlockDefinition& definition : definitions) {
    if (definition.baseZ == 0.0) continue;
    if (!std::isfinite(definition.baseZ)) throw std::runtime_error("Invalid block base Z");
    writer.writeU32(definition.id);
    writeF64(writer, definition.baseZ);
  }
}

// Sets heights on definitions that were read earlier. A definition without an entry is not
// touched, since the writer leaves out zero heights.
void readKvbinBlockBaseHeights(BinaryRecordReader& reader,
                               std::unordered_map<std::uint32_t, BlockDefinition*>& definitions,
                               std::uint64_t definitionCount) {
  const std::uint32_t count = reader.readU32();
  if (count > definitionCount) throw std::runtime_error("Block elevation count overflow");
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = reader.readU32();
    const double height = readF64(reader);
    // The id must be known and not yet seen, and the height finite, before the definition is
    // changed.
    const auto found = definitions.find(id);
    if (found == definitions.end() || !seen.insert(id).second || !std::isfinite(height)) {
      throw std::runtime_error("Invalid block base Z");
    }
    found->second->baseZ = height;
  }
}

// Checks the whole list first, so a non-finite matrix throws before a single byte is written. The
// section takes 4 bytes plus 136 per entry.
void writeKvbinSourceMatrices(BinaryRecordWriter& writer,
                              const std::vector<KvbinSourceMatrix>& matrices) {
  for (const KvbinSourceMatrix& entry : matrices) {
    if (!isFiniteMatrix4(entry.second)) throw std::runtime_error("Invalid source matrix");
  }
  writer.writeU32(static_cast<std::uint32_t>(matrices.size()));
  for (const KvbinSourceMatrix& entry : matrices) {
    writer.writeU64(entry.first);
    for (double value : entry.second)
      writeF64(writer, value);
  }
}

// Appends to out and keeps what was there. Duplicates are detected within this call only, and
// after a throw the entries read so far remain in out.
void readKvbinSourceMatrices(BinaryRecordReader& reader, std::vector<KvbinSourceMatrix>& out,
                             const std::unordered_set<std::uint64_t>& owners,
                             std::uint64_t ownerCount) {
  const std::uint32_t count = reader.readU32();
  if (count > ownerCount) throw std::runtime_error("Source matrix count overflow");
  // An entry is an 8-byte id and 16 doubles, so 10 entries need 1360 bytes. The product is formed
  // in 64 bits: 40,000,000 entries make 5,440,000,000 bytes, which would not fit in 32.
  if (static_cast<std::uint64_t>(count) * kSourceMatrixBytes > reader.remaining) {
    throw std::runtime_error("binary record exceeds declared payload");
  }
  std::unordered_set<std::uint64_t> seen;
  out.reserve(out.size() + std::min<std::size_t>(count, kKvbinReserveCap));
  for (std::uint32_t i = 0; i < count; ++i) {
    KvbinSourceMatrix entry;
    entry.first = reader.readU64();
    for (double& value : entry.second)
      value = readF64(reader);
    // The writer checks only that matrices are finite; unknown and repeated owners are refused
    // here.
    if (!owners.contains(entry.first) || !seen.insert(entry.first).second ||
        !isFiniteMatrix4(entry.second)) {
      throw std::runtime_error("Invalid source matrix");
    }
    out.push_back(entry);
  }
}

}  // namespace kv
