// The handle allocator of one DXF export, the entity head every written entity opens with, and
// the style groups (layer, colour, linetype, linetype scale, lineweight) rendered once per
// distinct style.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/store/entity_style.h"

namespace kv {

class Document;
class GeometryStore;
class LayerTable;
struct BlockDefinition;
struct DxfDimStyleSnapshots;
struct DxfImageObjects;

// Handles are drawn in file order from 0x100; the two layout records take the first two, the
// block definitions the next ones in vector order, so two exports of a document agree.
class DxfHandleContext {
 public:
  explicit DxfHandleContext(std::span<const BlockDefinition> definitions);

  std::string nextHandle();
  // One anonymous block record handle per DIMENSION, in ascending entity id, and its block's
  // name: "*DKV" + the entity id, or where a definition of the document has that name (in any
  // letter case; a dimension read back as the picture of a block saved so keeps it), the first
  // of "*DKV" + id + "_1", "_2"... that none has.
  void assignDimensionBlockHandles(const Document& document);
  // Empty for an id that is no DIMENSION of the export.
  const std::string& dimensionBlockName(std::uint64_t entityId) const;

  const std::string& modelSpaceHandle() const { return modelSpace_; }
  const std::string& paperSpaceHandle() const { return paperSpace_; }
  // Empty for an id that is not a definition of the export.
  const std::string& definitionHandle(std::uint32_t definitionId) const;
  const std::map<std::uint64_t, std::string>& dimensionBlockHandles() const {
    return dimensionBlocks_;
  }
  // Handles of the root dictionary, of its layout dictionary and of the LAYOUT of model space, of
  // "*Paper_Space" and of each further layout definition given.
  void assignLayoutHandles(std::span<const std::uint32_t> furtherLayoutIds);
  const std::string& rootDictionaryHandle() const { return rootDictionary_; }
  const std::string& layoutDictionaryHandle() const { return layoutDictionary_; }
  // The LAYOUT of the block record of that handle; empty for a block that is no layout.
  const std::string& layoutHandleOf(const std::string& blockRecordHandle) const;

 private:
  std::uint64_t next_ = 0x100;
  std::string modelSpace_;
  std::string paperSpace_;
  std::unordered_map<std::uint32_t, std::string> definitions_;
  std::map<std::uint64_t, std::string> dimensionBlocks_;
  std::unordered_map<std::uint64_t, std::string> dimensionBlockNames_;
  std::string rootDictionary_;
  std::string layoutDictionary_;
  std::unordered_map<std::string, std::string> layoutsByRecord_;
};

// One per writing pass. Direct mapped by the style hash: the cache never changes what is
// written, only how often a style's groups are rendered.
struct DxfEntityHeadCache {
  DxfEntityHeadCache(DxfHandleContext* context, const LayerTable* layers);

  struct Slot {
    EntityStyle style;
    std::uint64_t hash = 0;
    std::string text;
    bool valid = false;
  };

  DxfHandleContext* context = nullptr;
  // Group 330 of every head; empty writes none.
  std::string ownerHandle;
  // The INSERT being written, owner of its ATTRIBs and SEQEND.
  std::string attributeOwnerHandle;
  // Set while a paper-space layout's content is written: every head then carries 67 = 1.
  bool paperSpace = false;
  // The DIMSTYLE records written, which a dimension that differs from its record overrides;
  // null writes no overrides.
  const DxfDimStyleSnapshots* dimStyles = nullptr;
  // Where the IMAGEs written note the objects they refer to; null writes images as their frames.
  DxfImageObjects* images = nullptr;
  std::array<Slot, 256> slots;
  const LayerTable* layers = nullptr;
};

// 5 (unless handleWritten or there is no context), 330 owner, 100 AcDbEntity, 67 1 in paper
// space, style groups.
void writeDxfEntityHead(DxfEntityHeadCache& cache, std::ostream& out, const EntityStyle& style,
                        bool handleWritten = false);
void writeDxfStyleGroups(std::ostream& out, const EntityStyle& style, const LayerTable* layers);
// Group 62 of a colour, and 420 beside it when the colour is not the index's: colorIndex is the
// index the colour was given by, 0 for a true colour.
void writeDxfColor(std::ostream& out, std::uint32_t rgb, std::uint8_t colorIndex);
// Word-wise 64-bit FNV-1a of colour, layer, flags, linetype code, scale bits and lineweight.
std::uint64_t dxfStyleHash(const EntityStyle& style);

// The head of a BLOCK ("AcDbBlockBegin") or ENDBLK ("AcDbBlockEnd"): its handle, its block
// record as owner and layer 0.
void writeDxfBlockBoundaryHead(std::ostream& out, std::string_view type, std::string_view subclass,
                               std::string_view handle, std::string_view owner);

// The layer's name, or "Layer_" + id for an id the table does not hold.
std::string dxfLayerName(const LayerTable* layers, std::int32_t layerId);

// The export reads entity ids of a document it must not change; the store sorts them lazily.
std::span<const std::uint64_t> dxfEntityIds(const GeometryStore& store);

}  // namespace kv
