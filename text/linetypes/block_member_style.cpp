#include "text/linetypes/block_member_style.h"

#include "core/blocks/block_leaf_walk.h"
#include "core/blocks/block_tree.h"
#include "core/layers/layer_table.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv {
namespace {

constexpr std::uint16_t kColorSource = kStyleColorByLayer | kStyleColorByBlock;
constexpr std::uint16_t kLinetypeSource = kStyleLinetypeByLayer | kStyleLinetypeByBlock;
// Deeper nesting than any drawing holds ends the walk: a damaged parent chain cannot loop.
constexpr int kMaxInsertDepth = 256;

std::uint16_t withBits(std::uint16_t flags, std::uint16_t mask, std::uint16_t bits) {
  return static_cast<std::uint16_t>((flags & ~mask) | (bits & mask));
}

void takeInsertColor(EntityStyle& result, const EntityStyle& insert, const LayerTable& layers) {
  result.color = insert.color;
  result.plotColorIndex = insert.plotColorIndex;
  result.flags = withBits(result.flags, kColorSource, insert.flags);
  // An insert still by block has no insert above it: the content draws as the insert does.
  if ((insert.flags & kStyleColorByBlock) != 0 || (insert.flags & kStyleColorByLayer) == 0 ||
      result.layerId == insert.layerId)
    return;
  // The insert's by-layer colour is its own layer's, not the one the content stays on.
  const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(insert.layerId));
  if (layer == nullptr) return;
  result.color = layer->color;
  result.plotColorIndex = layer->sourceAci >= 1 && layer->sourceAci <= 255
                              ? static_cast<std::uint8_t>(layer->sourceAci)
                              : 0;
  result.flags = withBits(result.flags, kColorSource, 0);
}

void takeInsertLinetype(EntityStyle& result, const EntityStyle& insert, const LayerTable& layers) {
  result.linetypeCode = insert.linetypeCode;
  result.flags = withBits(result.flags, kLinetypeSource, insert.flags);
  if ((insert.flags & kStyleLinetypeByBlock) != 0 || (insert.flags & kStyleLinetypeByLayer) == 0 ||
      result.layerId == insert.layerId)
    return;
  const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(insert.layerId));
  if (layer == nullptr) return;
  // A linetype the built-in codes do not name draws continuous, as an unknown code does.
  result.linetypeCode = static_cast<std::int16_t>(linetypeCodeByName(layer->linetype).value_or(0));
  result.flags = withBits(result.flags, kLinetypeSource, 0);
}

void takeInsertLineweight(EntityStyle& result, const EntityStyle& insert,
                          const LayerTable& layers) {
  result.lineweight = insert.lineweight;
  if (dxfLineweight(insert) != kLineweightByLayer || result.layerId == insert.layerId) return;
  // The insert's by-layer lineweight is its own layer's, not the one the content stays on.
  const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(insert.layerId));
  if (layer == nullptr) return;
  result.lineweight = lineweightCode(layer->sourceLineweight);
}

}  // namespace

bool readsInsertStyle(const EntityStyle& member) {
  return member.layerId == 0 ||
         (member.flags & (kStyleColorByBlock | kStyleLinetypeByBlock)) != 0 ||
         dxfLineweight(member) == kLineweightByBlock;
}

EntityStyle inheritInsertStyle(const EntityStyle& member, const EntityStyle& insert,
                               const LayerTable& layers) {
  EntityStyle result = member;
  if (!readsInsertStyle(member)) return result;
  if (member.layerId == 0) result.layerId = insert.layerId;
  if ((member.flags & kStyleColorByBlock) != 0) takeInsertColor(result, insert, layers);
  if ((member.flags & kStyleLinetypeByBlock) != 0) takeInsertLinetype(result, insert, layers);
  if (dxfLineweight(member) == kLineweightByBlock) takeInsertLineweight(result, insert, layers);
  return result;
}

std::optional<EntityStyle> shownInsertStyle(const BlockTree& tree, std::uint64_t instanceId,
                                            const LayerTable& layers) {
  // The inserts from the instance's own outwards.
  const EntityStyle* inserts[kMaxInsertDepth];
  int count = 0;
  for (std::uint64_t current = instanceId; count < kMaxInsertDepth && current != 0;) {
    const BlockInstance* instance = tree.findInstance(current);
    if (instance == nullptr) break;
    const EntityStyle* insert = &instance->insertStyle;
    if (instance->parentInstanceId != 0) {
      const BlockComponent* component = tree.findComponent(instance->parentComponentId);
      if (component == nullptr) break;
      insert = &component->insertStyle;
    }
    inserts[count++] = insert;
    current = instance->parentInstanceId;
  }
  if (count == 0) return std::nullopt;
  // A nested insert is itself content of the block above it: its layer "0", by-layer and by-block
  // colour are those it shows there, which the content it places then takes.
  EntityStyle shown = *inserts[count - 1];
  for (int level = count - 2; level >= 0; --level)
    shown = inheritInsertStyle(*inserts[level], shown, layers);
  return shown;
}

EntityStyle blockMemberStyle(const EntityStyle& member, const BlockTree& tree,
                             std::uint64_t instanceId, const LayerTable& layers) {
  const std::optional<EntityStyle> insert = shownInsertStyle(tree, instanceId, layers);
  return insert ? inheritInsertStyle(member, *insert, layers) : member;
}

EntityStyle blockLeafStyle(const EntityStyle& member, const BlockTree& tree, const BlockLeaf& leaf,
                           const LayerTable& layers) {
  std::optional<EntityStyle> insert = shownInsertStyle(tree, leaf.instanceId, layers);
  if (!insert) return member;
  for (std::size_t level = 0; level < leaf.nestedInsertCount; ++level)
    insert = inheritInsertStyle(*leaf.nestedInsertStyles[level], *insert, layers);
  return inheritInsertStyle(member, *insert, layers);
}

}  // namespace kv
