// Selection probes: selected ancestors, BLOCKEDIT component picks, the selected-set cache and
// the selection signature.
#include "commands/selection/selection_probe.h"

#include <algorithm>

#include "document/document.h"

namespace kv {
namespace {

constexpr std::uint64_t kSignatureSeed = 0xcbf29ce484222325ULL;
// Folded in after the entity list and again after the instance list, so that the place where one
// list ends takes part in the signature.
constexpr std::uint64_t kSignatureSeparator = 0x5e1ec7ed5e1ec7edULL;

// Mixes v into h in place. The running value enters through its own shifted copies, so order
// matters: folding 3 then 5 takes other steps than 5 then 3. Overflow wraps, as unsigned
// arithmetic defines.
void fold(std::uint64_t& h, std::uint64_t v) {
  h = (h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2))) * 0x100000001b3ULL;
}

}  // namespace

// The innermost edited instance is read once here; a later change of blockEditStack is not noticed
// by this probe. Zero means that no block is being edited.
SelectionProbe::SelectionProbe(const Document& document)
    : document_(document),
      blockEditInstance_(document.blockEditStack.empty() ? 0 : document.blockEditStack.back()) {}

// Climbs from the instance itself, so a selected instance counts as its own ancestor. With 7
// inside 4 and 4 selected, the climb compares 7, then 4, and succeeds. The step limit also ends a
// parent chain that loops.
bool SelectionProbe::hasSelectedAncestor(std::uint64_t instanceId) const {
  if (instanceId == 0) return false;
  for (const std::uint64_t selected : document_.selectedInstances) {
    if (selected == 0) continue;
    std::uint64_t current = instanceId;
    for (std::uint32_t step = 0; step < kMaxSelectedAncestorSteps && current != 0; ++step) {
      if (current == selected) return true;
      const BlockInstance* instance = document_.blocks.findInstance(current);
      if (instance == nullptr) break;
      current = instance->parentInstanceId;
    }
  }
  return false;
}

bool SelectionProbe::isSelectedComponentOfEdit(std::uint64_t entityId,
                                               std::uint64_t instanceId) const {
  // Cheapest tests first: the definition is looked up only for a selected entity drawn through the
  // edited instance itself, not through one nested in it.
  if (instanceId != blockEditInstance_ ||
      std::ranges::find(document_.selectedEntities, entityId) == document_.selectedEntities.end())
    return false;
  const BlockInstance* instance = document_.blocks.findInstance(instanceId);
  if (instance == nullptr) return false;
  const BlockDefinition* definition = document_.blocks.findDefinition(instance->definitionId);
  if (definition == nullptr) return false;
  return std::any_of(definition->components.begin(), definition->components.end(),
                     [&](const BlockComponent& component) {
                       return component.kind == kBlockComponentEntity &&
                              component.entityId == entityId;
                     });
}

bool SelectionProbe::insideSelectedBlock(std::uint64_t entityId, std::uint64_t instanceId) {
  // During BLOCKEDIT the answer depends on the entity too, so nothing is cached.
  if (blockEditInstance_ != 0) {
    return hasSelectedAncestor(instanceId) || isSelectedComponentOfEdit(entityId, instanceId);
  }
  // The validity flag is needed because 0 is a proper key here, meaning no instance, and could not
  // mark an empty cache.
  if (insideValid_ && insideInstance_ == instanceId) return insideAnswer_;
  insideAnswer_ = hasSelectedAncestor(instanceId);
  insideInstance_ = instanceId;
  insideValid_ = true;
  return insideAnswer_;
}

bool SelectionProbe::instanceLocked(std::uint64_t instanceId) {
  if (lockedValid_ && lockedInstance_ == instanceId) return lockedAnswer_;
  lockedAnswer_ = document_.blocks.isInstanceLocked(instanceId);
  lockedInstance_ = instanceId;
  lockedValid_ = true;
  return lockedAnswer_;
}

std::uint64_t selectionSignature(const Document& document) {
  std::uint64_t h = kSignatureSeed;
  // Each list's length goes in ahead of its ids. The bounds of leaves are left out below, so a
  // change of bounds alone keeps the signature.
  fold(h, document.selectedEntities.size());
  for (const std::uint64_t id : document.selectedEntities)
    fold(h, id);
  fold(h, kSignatureSeparator);
  fold(h, document.selectedInstances.size());
  for (const std::uint64_t id : document.selectedInstances)
    fold(h, id);
  fold(h, kSignatureSeparator);
  fold(h, document.selectedSemantic.size());
  for (const DwgSemanticSelectionRef& leaf : document.selectedSemantic) {
    fold(h, leaf.sourceId);
    fold(h, leaf.leafId);
    fold(h, leaf.leafKey);
  }
  return h;
}

const std::unordered_set<std::uint64_t>& SelectedSetCache::get(const Document& document) {
  const std::uint64_t signature = selectionSignature(document);
  const std::uint64_t storeRevision = document.store.revision;
  const std::uint64_t treeRevision = document.blocks.revisionStamp();
  // The signature covers the id lists; the store revision is needed as well, because an entity can
  // vanish while its id stays selected.
  if (valid_ && signature == signature_ && storeRevision == storeRevision_ &&
      treeRevision == treeRevision_) {
    return set_;
  }
  std::unordered_set<std::uint64_t> fresh;
  fresh.reserve(document.selectedEntities.size());
  for (const std::uint64_t id : document.selectedEntities) {
    if (document.store.containsEntity(id)) fresh.insert(id);
  }
  // References handed out earlier name this same member, so their contents change here.
  set_ = std::move(fresh);
  signature_ = signature;
  storeRevision_ = storeRevision;
  treeRevision_ = treeRevision;
  valid_ = true;
  return set_;
}

bool isSemanticLeafSelected(const Document& document, std::uint64_t sourceId, std::uint64_t leafId,
                            std::uint64_t leafKey) {
  return std::any_of(document.selectedSemantic.begin(), document.selectedSemantic.end(),
                     [&](const DwgSemanticSelectionRef& selected) {
                       // A differing key does not rule a leaf out: asked for key 9 and id 5, a
                       // selected leaf with key 8 and id 5 still matches. The source id decides
                       // only when both leaf ids are 0, so a selected single leaf does not stand
                       // for its whole source.
                       if (leafKey != 0 && selected.leafKey == leafKey) return true;
                       if (leafId != 0) return selected.leafId == leafId;
                       return selected.leafId == 0 && selected.sourceId == sourceId;
                     });
}

}  // namespace kv
