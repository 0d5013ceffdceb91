/*
 * Hands out the handles of an export and writes the groups that entities open with. One counter
 * feeds block records, dimension blocks, layouts and entities alike, so the order of calls decides
 * each number. The entity head writes what varies from entity to entity directly and takes the
 * style groups from a cache of 256 slots, rendering them only when the slot holds another style.
 * Lookups of handles and names answer an unknown key with an empty string.
 */
#include "dxf/writer/dxf_entity_head.h"

#include <bit>
#include <cmath>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/blocks/block_records.h"
#include "core/layers/layer_table.h"
#include "core/store/geometry_store.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dxf/aci_color.h"
#include "dxf/writer/dxf_group_writer.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv {

namespace {

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

// Scales this close to 1 are float noise of a unit scale, not a scale of their own.
constexpr double kUnitScaleTolerance = 1e-6;

// Lookups return references, so a miss needs a string that outlives the call.
const std::string kNoHandle;

}  // namespace

// With two definitions the records take 0x100 and 0x101, the definitions 0x102 and 0x103, and the
// next draw gets 0x104.
DxfHandleContext::DxfHandleContext(std::span<const BlockDefinition> definitions) {
  modelSpace_ = nextHandle();
  paperSpace_ = nextHandle();
  definitions_.reserve(definitions.size());
  for (const BlockDefinition& definition : definitions)
    definitions_.emplace(definition.id, nextHandle());
}

std::string DxfHandleContext::nextHandle() {
  return dxfHandleText(next_++);
}

void DxfHandleContext::assignDimensionBlockHandles(const Document& document) {
  std::unordered_set<std::string> taken;
  for (const BlockDefinition& definition : document.blocks.definitions())
    taken.insert(asciiUpperCopy(definition.name));
  // The generated names need not be added to the taken ones, since they differ by id. If a
  // definition is called "*dkv7", dimension 7 becomes "*DKV7_1", while dimension 71 keeps
  // "*DKV71".
  for (const std::uint64_t id : dxfEntityIds(document.store)) {
    if (document.store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kDimension))
      continue;
    dimensionBlocks_.emplace(id, nextHandle());
    // The digits of the id end at the underscore, so no two dimensions' names meet.
    const std::string base = "*DKV" + std::to_string(id);
    std::string name = base;
    for (std::uint64_t k = 1; taken.contains(asciiUpperCopy(name)); ++k)
      name = base + "_" + std::to_string(k);
    dimensionBlockNames_.emplace(id, std::move(name));
  }
}

const std::string& DxfHandleContext::dimensionBlockName(std::uint64_t entityId) const {
  const auto found = dimensionBlockNames_.find(entityId);
  return found == dimensionBlockNames_.end() ? kNoHandle : found->second;
}

const std::string& DxfHandleContext::definitionHandle(std::uint32_t definitionId) const {
  const auto found = definitions_.find(definitionId);
  return found == definitions_.end() ? kNoHandle : found->second;
}

// Layouts are keyed by the handle of their block record, so the records must have theirs first,
// which the constructor sees to. An id without a definition is skipped and uses up no number.
void DxfHandleContext::assignLayoutHandles(std::span<const std::uint32_t> furtherLayoutIds) {
  rootDictionary_ = nextHandle();
  layoutDictionary_ = nextHandle();
  layoutsByRecord_[modelSpace_] = nextHandle();
  layoutsByRecord_[paperSpace_] = nextHandle();
  for (const std::uint32_t id : furtherLayoutIds) {
    const std::string& record = definitionHandle(id);
    if (!record.empty()) layoutsByRecord_[record] = nextHandle();
  }
}

const std::string& DxfHandleContext::layoutHandleOf(const std::string& blockRecordHandle) const {
  const auto found = layoutsByRecord_.find(blockRecordHandle);
  return found == layoutsByRecord_.end() ? kNoHandle : found->second;
}

// Both pointers are borrowed and must outlive the cache. Without handles the heads carry no group
// 5; without layers the names fall back to the layer ids.
DxfEntityHeadCache::DxfEntityHeadCache(DxfHandleContext* handles, const LayerTable* layerTable)
    : context(handles), layers(layerTable) {}

// Only picks a cache slot and speeds up the comparison; it need not be unique, because the head
// also compares the styles themselves.
std::uint64_t dxfStyleHash(const EntityStyle& style) {
  std::uint64_t hash = kFnvOffset;
  const std::uint64_t words[] = {
      style.color,
      static_cast<std::uint32_t>(style.layerId),
      style.flags,
      static_cast<std::uint16_t>(style.linetypeCode),
      std::bit_cast<std::uint32_t>(style.linetypeScale),
      style.lineweight,
  };
  for (const std::uint64_t word : words)
    hash = (hash ^ word) * kFnvPrime;
  return hash;
}

void writeDxfEntityHead(DxfEntityHeadCache& cache, std::ostream& out, const EntityStyle& style,
                        bool handleWritten) {
  // When the caller has already written group 5, drawing here would give the entity a second
  // handle and shift all later ones.
  if (cache.context && !handleWritten) writeDxfGroup(out, 5, cache.context->nextHandle());
  if (!cache.ownerHandle.empty()) writeDxfGroup(out, 330, cache.ownerHandle);
  writeDxfGroup(out, 100, "AcDbEntity");
  if (cache.paperSpace) writeDxfInt(out, 67, 1);
  const std::uint64_t hash = dxfStyleHash(style);
  // The low byte selects the slot, so hashes 0x1234 and 0x5634 share slot 0x34 and displace each
  // other.
  DxfEntityHeadCache::Slot& slot = cache.slots[hash & 0xFF];
  if (!slot.valid || slot.hash != hash || !(slot.style == style)) {
    std::ostringstream rendered;
    // The text also depends on the layer table, which is not part of the key: layer names must
    // stay unchanged while the cache is in use.
    writeDxfStyleGroups(rendered, style, cache.layers);
    slot.style = style;
    slot.hash = hash;
    slot.text = std::move(rendered).str();
    slot.valid = true;
  }
  out.write(slot.text.data(), static_cast<std::streamsize>(slot.text.size()));
}

void writeDxfStyleGroups(std::ostream& out, const EntityStyle& style, const LayerTable* layers) {
  writeDxfGroup(out, 8, dxfLayerName(layers, style.layerId));
  // By block is tested before by layer, so it wins if both flags are set; 0 and 256 are the colour
  // numbers DXF reserves for the two.
  if (style.flags & kStyleColorByBlock) {
    writeDxfInt(out, 62, 0);
  } else if (style.flags & kStyleColorByLayer) {
    writeDxfInt(out, 62, 256);
  } else {
    writeDxfColor(out, style.color, style.plotColorIndex);
  }
  if (style.flags & kStyleLinetypeByBlock) {
    writeDxfGroup(out, 6, "BYBLOCK");
  } else if (style.flags & kStyleLinetypeByLayer) {
    writeDxfGroup(out, 6, "BYLAYER");
  } else {
    writeDxfGroup(out, 6, linetypeByCode(style.linetypeCode)->name);
  }
  const double scale = style.linetypeScale;
  // A scale of 1.5 is written and one of 1.0000001 is not. Zero, negative and non-finite scales
  // are left out too, so the reader uses its default of 1.
  if (std::isfinite(scale) && scale > 0.0 && std::fabs(scale - 1.0) > kUnitScaleTolerance)
    writeDxfReal(out, 48, scale, kDxfStyleRealDigits);
  if (style.flags & kStyleInvisible) writeDxfInt(out, 60, 1);
  const std::int16_t lineweight = dxfLineweight(style);
  if (lineweight != kLineweightByLayer) writeDxfInt(out, 370, lineweight);
}

void writeDxfColor(std::ostream& out, std::uint32_t rgb, std::uint8_t colorIndex) {
  rgb &= 0xFFFFFF;
  // A colour known by its index is written by it alone, so that it reads back as that index,
  // which plot styles key on; any other colour is a true colour beside its nearest index.
  const int index = colorIndex != 0 ? colorIndex : nearestAci(rgb);
  writeDxfInt(out, 62, index);
  // A true colour gets its 420 even when the nearest index matches it exactly; a given index gets
  // one only when its table colour differs from rgb.
  if (colorIndex == 0 || aciSourceColor(index) != rgb) writeDxfInt(out, 420, rgb);
}

// Bypasses the style cache and draws no handle itself, so the caller must pass one already drawn.
void writeDxfBlockBoundaryHead(std::ostream& out, std::string_view type, std::string_view subclass,
                               std::string_view handle, std::string_view owner) {
  writeDxfGroup(out, 0, type);
  writeDxfGroup(out, 5, handle);
  writeDxfGroup(out, 330, owner);
  writeDxfGroup(out, 100, "AcDbEntity");
  writeDxfGroup(out, 8, "0");
  writeDxfGroup(out, 100, subclass);
}

std::string dxfLayerName(const LayerTable* layers, std::int32_t layerId) {
  if (layers && layerId >= 0) {
    if (const LayerRecord* layer = layers->findById(static_cast<std::uint32_t>(layerId)))
      return layer->name;
  }
  // Reached without a table, for an unknown id and for a negative one, which wraps as unsigned: -1
  // gives "Layer_4294967295".
  return "Layer_" + std::to_string(static_cast<std::uint32_t>(layerId));
}

std::span<const std::uint64_t> dxfEntityIds(const GeometryStore& store) {
  // The cast reaches a non-const accessor that may reorder the ids, so the store itself must not
  // be an object declared const. The span does not own the ids it shows.
  return const_cast<GeometryStore&>(store).entityIds();
}

}  // namespace kv
