// The byte keys by which two documents are compared without writing whole files: the state key
// of everything but the entities, one key per entity, and the extension test built on them.
#include <algorithm>
#include <bit>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/codec/binary_record_writer.h"
#include "document/document.h"
#include "document_io/kvbin/block_records.h"
#include "document_io/kvbin/component_extensions.h"
#include "document_io/kvbin/entity_records.h"
#include "document_io/kvbin/insert_tail.h"
#include "document_io/kvbin/layer_records.h"

namespace kv {

namespace {

// Collects what a BinaryRecordWriter writes into a byte vector.
class KeyBytes {
 public:
  BinaryRecordWriter& writer() { return writer_; }
  std::vector<std::uint8_t> take() {
    // A named copy is needed: str() returns a new string on each call, and begin and end must come
    // from the same one.
    const std::string bytes = out_.str();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }

 private:
  // Must stay declared before writer_, whose initializer takes the address of this stream.
  std::ostringstream out_{std::ios::binary};
  BinaryRecordWriter writer_{&out_, nullptr, 0};
};

// u8 kind (0 without a source); with one its placement, payload and preview.
void writeCadSourceKey(BinaryRecordWriter& writer, const CadEntitySource* source) {
  // A source of kind kNone gives the same single 0 byte as a missing source, so the two compare
  // equal.
  if (source == nullptr || source->kind == CadSourceKind::kNone) {
    writer.writeU8(0);
    return;
  }
  writer.writeU8(static_cast<std::uint8_t>(source->kind));
  const AffineFunction2D& pose = source->placement;
  for (double value : {pose.tx, pose.ty, pose.m00, pose.m10, pose.m01, pose.m11}) {
    writeF64(writer, value);
  }
  // The length goes ahead of the bytes, so payloads of different length cannot be taken for each
  // other. A null payload and an empty one both give length 0.
  const std::size_t payload = source->payload ? source->payload->size() : 0;
  writer.writeU64(payload);
  if (payload > 0) writer.writeBytes(source->payload->data(), payload);
  const CadRasterPreview* preview = source->preview.get();
  // Without a preview both sizes are 0 and no pixels follow.
  writer.writeU32(preview ? preview->width : 0);
  writer.writeU32(preview ? preview->height : 0);
  if (preview) writer.writeBytes(preview->pixels.data(), preview->pixels.size());
}

// The leading byte tells a missing matrix from one that is present: null gives a lone 0, while an
// identity matrix gives 1 and its values. The two therefore count as different.
void writeTransformKey(BinaryRecordWriter& writer, const Matrix4* matrix) {
  writer.writeU8(matrix != nullptr ? 1 : 0);
  if (matrix == nullptr) return;
  for (double value : *matrix)
    writeF64(writer, value);
}

// What the component extension section carries for the component; u8 0 when nothing.
void writeComponentExtensionKey(BinaryRecordWriter& writer, const BlockComponent& component) {
  const bool needed = kvbinComponentNeedsExtension(component);
  writer.writeU8(needed ? 1 : 0);
  if (!needed) return;
  kvbinInsertTailBytes(component.clip, component.attributeValues, "component");
  writeKvbinComponentExtensionBody(writer, component);
}

// The keys do not describe what these stores and registries hold, so isExtendedBy declines to
// compare a document that has one. A weak registry link counts while its registry is alive.
bool holdsReferences(const Document& document) {
  return document.semanticStore != nullptr || document.xrefRegistry != nullptr ||
         !document.xrefRegistryWeak.expired() || document.xrefTreeDb != nullptr;
}

}  // namespace

// Definitions, components and instances are written in their stored order, so the same blocks in
// another order give another key. The record writers may throw on content the format cannot carry;
// isExtendedBy catches that and answers false.
std::vector<std::uint8_t> Document::nativeStateKey() const {
  KeyBytes key;
  BinaryRecordWriter& writer = key.writer();
  writer.writeU32(layers.currentLayerId());
  writer.writeU32(static_cast<std::uint32_t>(layers.records().size()));
  for (const LayerRecord& layer : layers.records())
    writeKvbinLayer(writer, layer);
  writer.writeU32(static_cast<std::uint32_t>(blocks.definitions().size()));
  for (const BlockDefinition& definition : blocks.definitions()) {
    writeKvbinBlockDefinition(writer, definition);
    writeF64(writer, definition.baseZ);
    writer.writeString(definition.layoutName);
    writer.writeU32(static_cast<std::uint32_t>(definition.layoutTabOrder));
    for (const BlockComponent& component : definition.components) {
      writeCadSourceKey(writer, component.textSource.get());
      writeTransformKey(writer, blocks.componentTransform3d(component.componentId));
      writeComponentExtensionKey(writer, component);
    }
  }
  writer.writeU32(static_cast<std::uint32_t>(blocks.instances().size()));
  for (const BlockInstance& instance : blocks.instances()) {
    writeKvbinBlockInstance(writer, instance);
    writer.writeU64(instance.sourceHandle);
    writeCadSourceKey(writer, instance.textSource.get());
    writeTransformKey(writer, blocks.instanceTransform3d(instance.instanceId));
  }
  std::vector<std::pair<std::uint64_t, double>> heights(blockSolarHeights.begin(),
                                                        blockSolarHeights.end());
  // The map has no dependable order, so the pairs are sorted to give equal maps equal bytes.
  std::sort(heights.begin(), heights.end());
  for (const auto& [id, height] : heights) {
    writer.writeU64(id);
    writeF64(writer, height);
  }
  writeF64(writer, ltScale);
  writeF64(writer, celtScale);
  return key.take();
}

// Covers one entity's kind, id, style, geometry record, handle, source and height. The id is part
// of the key, so two otherwise identical entities with different ids do not match.
std::vector<std::uint8_t> Document::entityKey(std::uint64_t id) const {
  KeyBytes key;
  BinaryRecordWriter& writer = key.writer();
  const EntityStyle style = store.entityStyleOrDefault(id);
  writer.writeU8(store.entityKind(id));
  writer.writeU64(id);
  writer.writeU8(style.plotColorIndex);
  // Reduced to 0 or 1, so stored values of 1 and 2 give the same key.
  writer.writeU8(style.generatedOutput != 0 ? 1 : 0);
  writeKvbinEntity(writer, store, id);
  writeF64(writer, style.linetypeScale);
  std::uint64_t handle = store.entityHandle(id);
  // A handle that merely follows from the id counts as no handle. For id 7, kGeneratedHandleBase +
  // 7 is written as 0, the same as an entity whose handle is 0; another value is written as it is.
  if (handle == id + kGeneratedHandleBase) handle = 0;
  writer.writeU64(handle);
  writeCadSourceKey(writer, store.cadSource(id).get());
  const auto height = solarHeights.find(id);
  // The presence byte keeps an entity without a height apart from one whose height is 0.
  writer.writeU8(height != solarHeights.end() ? 1 : 0);
  if (height != solarHeights.end()) writeF64(writer, height->second);
  return key.take();
}

// True when other has the same state key and holds each entity of this document with an equal key.
// With ids 1 and 2 here and 1, 2 and 3 there it can be true; with the same ids on both sides it
// can be true just when strictlyMore is false.
bool Document::isExtendedBy(const Document& other, bool strictlyMore) const {
  if (holdsReferences(*this) || holdsReferences(other)) return false;
  // The stores' sorted id lists are caches rebuilt on demand; nothing else changes.
  const std::span<const std::uint64_t> ids = const_cast<GeometryStore&>(store).entityIds();
  const std::size_t otherCount = const_cast<GeometryStore&>(other.store).entityIds().size();
  // Cheap size test ahead of the key building: fewer entities in other can never contain this
  // document's.
  if (otherCount < ids.size() || (strictlyMore && otherCount == ids.size())) return false;
  try {
    // Compared once before the loop, so a difference in layers, blocks or scales ends the test
    // without building entity keys.
    if (nativeStateKey() != other.nativeStateKey()) return false;
    for (std::uint64_t id : ids) {
      // Presence is tested first, so no key is asked of the other store for an id it does not
      // hold.
      if (!other.store.containsEntity(id) || entityKey(id) != other.entityKey(id)) return false;
    }
  } catch (const std::exception&) {
    // A drawing the file format cannot carry extends nothing.
    return false;
  }
  return true;
}

}  // namespace kv
