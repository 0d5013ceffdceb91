// Flattening: copies block leaves into a plain store and renumbers handles in draw order.
#include "document/flatten_document.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"
#include "text/linetypes/block_member_style.h"

namespace kv {
namespace {

// Entities and instances without a source handle sort after every handle of a drawing.
constexpr std::uint64_t kUnhandledKeyBase = std::uint64_t{1} << 62;
constexpr std::uint8_t kTextEntityKind = 8;

// The draw-order key of a leaf: the handle of the top-level insert it belongs to.
std::uint64_t leafKey(const BlockTree& tree, std::uint64_t instanceId) {
  std::uint64_t current = instanceId;
  // A chain of nested inserts cannot be longer than the number of instances, so the step limit
  // ends the walk even if parent ids form a loop.
  for (std::size_t step = 0; step <= tree.instances().size(); ++step) {
    const BlockInstance* instance = tree.findInstance(current);
    if (instance == nullptr) break;
    if (instance->parentInstanceId == 0) {
      // Leaves at every nesting depth get the key of their outermost insert, so a whole insert
      // sorts as one block.
      return instance->sourceHandle != 0 ? instance->sourceHandle
                                         : instance->sequence + kUnhandledKeyBase;
    }
    current = instance->parentInstanceId;
  }
  // Reached when an instance id is not found or the parent chain never ends; the leaf still gets a
  // key, built from its own id.
  return instanceId + kUnhandledKeyBase;
}

}  // namespace

bool isDrawnOnItsOwn(const EntityStyle& style) {
  return (style.flags & (kStyleNotShownAlone | kStyleInvisible)) == 0;
}

std::uint64_t copyBlockLeaf(GeometryStore& store, const Document& document, const BlockLeaf& leaf) {
  if (!store.containsEntity(leaf.entityId) ||
      (store.entityStyleOrDefault(leaf.entityId).flags & kStyleInvisible) != 0)
    return 0;
  const std::uint64_t copy =
      store.duplicateTransformed(leaf.entityId, placementMatrix(leaf.placement));
  // No copy was added in this case, so there is nothing to erase, unlike the empty attribute
  // below.
  if (copy == 0) return 0;
  if (leaf.attributeValue != nullptr && store.entityKind(copy) == kTextEntityKind) {
    // An attribute its INSERT leaves empty draws nothing, as on the screen.
    if (leaf.attributeValue->empty()) {
      store.eraseEntity(copy);
      return 0;
    }
    store.setTextString(copy, *leaf.attributeValue);
  }
  EntityStyle style =
      blockLeafStyle(store.entityStyleOrDefault(copy), document.blocks, leaf, document.layers);
  // The source entity is usually a block component carrying this flag; left on the copy, it would
  // make isDrawnOnItsOwn reject an entity that now stands alone.
  style.flags = static_cast<std::uint16_t>(style.flags & ~kStyleNotShownAlone);
  store.setEntityStyle(copy, style);
  return copy;
}

GeometryStore flattenDocument(const Document& document) {
  // All work happens on this copy, so the document itself stays unchanged.
  GeometryStore result = document.store;
  std::vector<std::uint64_t> hidden;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
  // Taken before any leaf is copied, so the list holds only the drawing's own entities.
  const std::vector<std::uint64_t> ids(result.entityIds().begin(), result.entityIds().end());
  for (const std::uint64_t id : ids) {
    if (!isDrawnOnItsOwn(result.entityStyleOrDefault(id))) {
      hidden.push_back(id);
    } else {
      order.emplace_back(result.entityHandle(id), id);
    }
  }

  walkBlockLeaves(document.blocks, 0, [&](const BlockLeaf& leaf) {
    const std::uint64_t copy = copyBlockLeaf(result, document, leaf);
    if (copy != 0) order.emplace_back(leafKey(document.blocks, leaf.instanceId), copy);
  });

  // Hidden entities go only after the walk, because block components are the sources copyBlockLeaf
  // duplicates; erased earlier, their leaves would come back as 0.
  for (const std::uint64_t id : hidden)
    result.eraseEntity(id);
  // Stable, since leaves of one insert share a key and must keep their walk order. With entities
  // at handles 5 and 9 and an insert at 7 with two leaves, the keys 5, 7, 7, 9 become handles 1,
  // 2, 3, 4.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::uint64_t position = 0;
  for (const auto& [key, id] : order) {
    ++position;
    if (result.containsEntity(id)) result.setEntityHandle(id, position);
  }
  return result;
}

}  // namespace kv
