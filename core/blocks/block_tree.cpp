// Block tree construction, move, adders, lookups and index rebuilding.
#include "core/blocks/block_tree.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "core/hash/fnv1a.h"
#include "core/store/revision_stamp.h"

namespace kv {

namespace {

// FNV-1a over the low bytes of the key, least significant first. Taking the bytes by shifting
// gives the same hash whatever the machine's byte order.
std::uint64_t fnvOfKey(std::uint64_t key, int bytes) {
  std::uint64_t h = kFnv1a64OffsetBasis;
  for (int i = 0; i < bytes; ++i)
    h = (h ^ ((key >> (8 * i)) & 0xFFu)) * kFnv1a64Prime;
  return h;
}

}  // namespace

std::size_t BlockTree::IdHash::operator()(std::uint32_t key) const {
  return static_cast<std::size_t>(fnvOfKey(key, 4));
}

std::size_t BlockTree::IdHash::operator()(std::uint64_t key) const {
  return static_cast<std::size_t>(fnvOfKey(key, 8));
}

// Mixes the parent instance id and the component id unevenly, so that swapping the two does not
// simply give the same sum. The last shift folds the high bits into the low ones, which matters to
// a table that picks its bucket from the low bits.
std::size_t BlockTree::PlacementKeyHash::operator()(const PlacementKey& key) const {
  const std::uint64_t p = key.first;
  const std::uint64_t c = key.second;
  std::uint64_t h = p ^ ((p << 6) + c + 0x9e3779b97f4a7c15ull + (p >> 2));
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

BlockTree::BlockTree() : revisionStamp_(takeRevisionStamp()) {}

// The new tree takes over the content together with its revision, stamp and id counters, so ids
// handed out later do not collide with those it already holds. The indexes store positions, not
// addresses, and therefore stay correct after the move.
BlockTree::BlockTree(BlockTree&& other) noexcept
    : revision_(other.revision_),
      revisionStamp_(other.revisionStamp_),
      nextDefinitionId_(other.nextDefinitionId_),
      nextComponentId_(other.nextComponentId_),
      nextInstanceId_(other.nextInstanceId_),
      nextInstanceSequence_(other.nextInstanceSequence_),
      nextBranch_(other.nextBranch_),
      definitions_(std::move(other.definitions_)),
      instances_(std::move(other.instances_)),
      definitionIndex_(std::exchange(other.definitionIndex_, {})),
      instanceIndex_(std::exchange(other.instanceIndex_, {})),
      instanceCounts_(std::exchange(other.instanceCounts_, {})),
      componentIndex_(std::exchange(other.componentIndex_, {})) {
  // The source's records and indexes are emptied together, so its lookups find nothing rather than
  // old positions.
  other.definitions_.clear();
  other.instances_.clear();
  // This tree's maps are still empty here, so a swap moves the content over and leaves the source
  // with empty ones.
  componentTransforms3d_.swap(other.componentTransforms3d_);
  instanceTransforms3d_.swap(other.instanceTransforms3d_);
  children_.swap(other.children_);
  childByPlacement_.swap(other.childByPlacement_);
}

// Called after each change to the records. A revision that wraps around goes to 1, so 0 never
// appears as the result of a change.
void BlockTree::bumpRevision() {
  ++revision_;
  if (revision_ == 0) revision_ = 1;
  revisionStamp_ = takeRevisionStamp();
}

// Makes room only and adds no records. The instance counts are sized by definitions because they
// are keyed by definition id.
void BlockTree::reserve(std::uint64_t definitionCount, std::uint64_t componentCount,
                        std::uint64_t instanceCount) {
  definitions_.reserve(definitionCount);
  definitionIndex_.reserve(definitionCount);
  instanceCounts_.reserve(definitionCount);
  componentIndex_.reserve(componentCount);
  reserveInstances(instanceCount);
}

void BlockTree::reserveInstances(std::uint64_t instanceCount) {
  // Asking a map for less room than it has would rehash it smaller.
  if (instanceCount <= instances_.size()) return;
  instances_.reserve(instanceCount);
  instanceIndex_.reserve(instanceCount);
  children_.reserve(instanceCount);
  childByPlacement_.reserve(instanceCount);
}

// Names are not checked, so empty and repeated ones are accepted. The new definition is always the
// last in definitions_, which createDefinitionWithMembers relies on.
std::uint32_t BlockTree::addDefinition(std::string name, std::string handle, Vec2 basePoint) {
  BlockDefinition definition;
  definition.id = nextDefinitionId_;
  definition.name = std::move(name);
  definition.handle = std::move(handle);
  definition.basePoint = basePoint;
  definitions_.push_back(std::move(definition));
  ++nextDefinitionId_;
  definitionIndex_[definitions_.back().id] = definitions_.size() - 1;
  bumpRevision();
  return definitions_.back().id;
}

// Each entity id is stored as a member and also gets a component that shows it; an id listed twice
// gets two components.
std::uint32_t BlockTree::createDefinitionWithMembers(std::string name,
                                                     const std::vector<std::uint64_t>& entityIds) {
  const std::uint32_t id = addDefinition(std::move(name), std::string(), Vec2{});
  definitions_.back().memberEntityIds = entityIds;
  for (std::uint64_t entityId : entityIds)
    addComponent(id, entityId, std::string(), std::string());
  return id;
}

// The caller must have checked definitionPosition. Any id already in the component is overwritten,
// so ids stay unique over all definitions.
std::uint64_t BlockTree::appendComponent(std::size_t definitionPosition, BlockComponent component) {
  component.componentId = nextComponentId_++;
  BlockDefinition& definition = definitions_[definitionPosition];
  definition.components.push_back(std::move(component));
  const std::uint64_t id = definition.components.back().componentId;
  // Stored as positions, which survive a growing vector where pointers would not. Taking out a
  // component shifts those behind it, and then the index has to be rebuilt.
  componentIndex_[id] = {definitionPosition, definition.components.size() - 1};
  bumpRevision();
  return id;
}

// Returns 0 when the definition does not exist. The entity id is taken as given, without a check
// that such an entity exists.
std::uint64_t BlockTree::addComponent(std::uint32_t definitionId, std::uint64_t entityId,
                                      std::string name, std::string handle) {
  const std::size_t* position = definitionIndex_.lookUp(definitionId);
  if (position == nullptr || *position >= definitions_.size()) return 0;
  BlockComponent component;
  component.kind = kBlockComponentEntity;
  component.entityId = entityId;
  component.name = std::move(name);
  component.handle = std::move(handle);
  return appendComponent(*position, std::move(component));
}

// Adds a whole batch with a single revision bump. Whatever kind and id the components arrive with
// are replaced, so nested inserts cannot be added this way. Returns how many were added, 0 for an
// unknown definition or an empty batch.
std::size_t BlockTree::appendEntityComponents(std::uint32_t definitionId,
                                              std::vector<BlockComponent> components) {
  const std::size_t* found = definitionIndex_.lookUp(definitionId);
  if (found == nullptr || *found >= definitions_.size() || components.empty()) return 0;
  const std::size_t position = *found;
  std::vector<BlockComponent>& list = definitions_[position].components;
  // Marks where the new components begin. With 3 present and 2 added, the loop below numbers and
  // indexes positions 3 and 4, and the result is 2.
  const std::size_t first = list.size();
  if (first == 0) {
    list = std::move(components);
  } else {
    list.insert(list.end(), std::make_move_iterator(components.begin()),
                std::make_move_iterator(components.end()));
  }
  for (std::size_t k = first; k < list.size(); ++k) {
    list[k].kind = kBlockComponentEntity;
    list[k].componentId = nextComponentId_++;
    componentIndex_[list[k].componentId] = {position, k};
  }
  bumpRevision();
  return list.size() - first;
}

// Shared by the checked and unchecked adders. It makes sure that both definitions exist but does
// not look for rings.
std::uint64_t BlockTree::appendNestedInsert(std::uint32_t parentDefinitionId,
                                            std::uint32_t childDefinitionId,
                                            const AffineFunction2D& placement, std::string handle) {
  const std::size_t* parent = definitionIndex_.lookUp(parentDefinitionId);
  if (parent == nullptr || *parent >= definitions_.size() ||
      findDefinition(childDefinitionId) == nullptr)
    return 0;
  BlockComponent component;
  component.kind = kBlockComponentNestedInsert;
  component.definitionId = childDefinitionId;
  component.placement = placement;
  component.name = "INSERT";
  component.handle = std::move(handle);
  return appendComponent(*parent, std::move(component));
}

std::uint64_t BlockTree::addNestedInsert(std::uint32_t parentDefinitionId,
                                         std::uint32_t childDefinitionId,
                                         const AffineFunction2D& placement, std::string handle) {
  if (parentDefinitionId == childDefinitionId) return 0;
  if (findDefinition(parentDefinitionId) == nullptr || findDefinition(childDefinitionId) == nullptr)
    return 0;
  // If the child already leads to the parent, the new insert would close a ring: with B placed in
  // A, placing A in B is refused.
  if (definitionReaches(childDefinitionId, parentDefinitionId)) return 0;
  return appendNestedInsert(parentDefinitionId, childDefinitionId, placement, std::move(handle));
}

// Skips the self and ring tests, so the caller has to keep the graph free of cycles, as
// deepestBlockNesting requires.
std::uint64_t BlockTree::addNestedInsertUnchecked(std::uint32_t parentDefinitionId,
                                                  std::uint32_t childDefinitionId,
                                                  const AffineFunction2D& placement,
                                                  std::string handle) {
  return appendNestedInsert(parentDefinitionId, childDefinitionId, placement, std::move(handle));
}

bool BlockTree::removeComponentsReferencing(std::uint32_t definitionId, std::uint64_t entityId) {
  BlockDefinition* definition = findDefinition(definitionId);
  if (definition == nullptr || entityId == 0) return false;
  std::vector<BlockComponent>& components = definition->components;
  const auto removedFrom =
      std::remove_if(components.begin(), components.end(), [&](const BlockComponent& component) {
        return component.kind == kBlockComponentEntity && component.entityId == entityId;
      });
  // Has to be read before the erase, which invalidates removedFrom and changes the end.
  const bool removed = removedFrom != components.end();
  components.erase(removedFrom, components.end());
  std::erase(definition->memberEntityIds, entityId);
  if (!removed) return false;
  // Components behind a removed one move forward: taking out position 1 of 3 puts the last at
  // position 1, while componentIndex_ would still say 2.
  rebuildIndexes();
  bumpRevision();
  return true;
}

// All checks come before the first change, so a call that throws leaves the tree as it was. A
// parentComponentId of 0 is accepted; such an instance is listed among its parent's children, but
// findChildInstance cannot find it and the leaf walk does not reach it from the parent.
std::uint64_t BlockTree::addInstance(std::uint32_t definitionId, const AffineFunction2D& placement,
                                     std::uint64_t parentInstanceId,
                                     std::uint64_t parentComponentId, std::string handle) {
  if (findDefinition(definitionId) == nullptr)
    throw std::invalid_argument("block definition not found");
  if (parentInstanceId != 0 && findInstance(parentInstanceId) == nullptr)
    throw std::invalid_argument("parent block instance not found");
  if (parentComponentId != 0) {
    const BlockComponent* component = findComponent(parentComponentId);
    if (component == nullptr || component->kind != kBlockComponentNestedInsert ||
        component->definitionId != definitionId)
      throw std::invalid_argument("parent block component does not reference definition");
  }
  BlockInstance instance;
  instance.instanceId = nextInstanceId_;
  instance.sequence = nextInstanceSequence_;
  instance.branch = nextBranch_;
  instance.definitionId = definitionId;
  instance.placement = placement;
  instance.parentInstanceId = parentInstanceId;
  instance.parentComponentId = parentComponentId;
  instance.handle = std::move(handle);
  const std::uint64_t id = instance.instanceId;
  instances_.push_back(std::move(instance));
  ++nextInstanceId_;
  ++nextInstanceSequence_;
  ++nextBranch_;
  instanceIndex_[id] = instances_.size() - 1;
  ++instanceCounts_[definitionId];
  // Top-level instances are filed under parent 0, so childInstances(0) lists them.
  children_[parentInstanceId].push_back(id);
  // A second instance for the same parent and component replaces the first in this map, though
  // both stay in children_.
  if (parentInstanceId != 0 && parentComponentId != 0)
    childByPlacement_[{parentInstanceId, parentComponentId}] = id;
  bumpRevision();
  return id;
}

// Counts instance records only; a nested insert that no instance realises adds nothing.
std::uint64_t BlockTree::instanceCountOf(std::uint32_t definitionId) const {
  const std::uint64_t* count = instanceCounts_.lookUp(definitionId);
  return count == nullptr ? 0 : *count;
}

// The pointer leads into definitions_, so adding a definition may invalidate it; keep the id
// rather than the pointer across such a call.
const BlockDefinition* BlockTree::findDefinition(std::uint32_t id) const {
  const std::size_t* position = definitionIndex_.lookUp(id);
  if (position == nullptr || *position >= definitions_.size()) return nullptr;
  return &definitions_[*position];
}

// The cast is sound because this overload runs only on a tree that is not const. findInstance and
// findComponent use the same pattern.
BlockDefinition* BlockTree::findDefinition(std::uint32_t id) {
  return const_cast<BlockDefinition*>(std::as_const(*this).findDefinition(id));
}

const BlockInstance* BlockTree::findInstance(std::uint64_t id) const {
  const std::size_t* position = instanceIndex_.lookUp(id);
  if (position == nullptr || *position >= instances_.size()) return nullptr;
  return &instances_[*position];
}

BlockInstance* BlockTree::findInstance(std::uint64_t id) {
  return const_cast<BlockInstance*>(std::as_const(*this).findInstance(id));
}

// Resolves the definition's position first and then the component's within it, each checked
// against the current size, so an outdated entry that points past the end gives null.
const BlockComponent* BlockTree::findComponent(std::uint64_t id) const {
  const ComponentPosition* position = componentIndex_.lookUp(id);
  if (position == nullptr) return nullptr;
  const auto [definitionPosition, componentPosition] = *position;
  if (definitionPosition >= definitions_.size()) return nullptr;
  const std::vector<BlockComponent>& components = definitions_[definitionPosition].components;
  if (componentPosition >= components.size()) return nullptr;
  return &components[componentPosition];
}

BlockComponent* BlockTree::findComponent(std::uint64_t id) {
  return const_cast<BlockComponent*>(std::as_const(*this).findComponent(id));
}

// Returns 0 when no instance realises the component under that parent; the leaf walk then falls
// back to the component's own placement.
std::uint64_t BlockTree::findChildInstance(std::uint64_t parentInstanceId,
                                           std::uint64_t componentId) const {
  if (parentInstanceId == 0 || componentId == 0) return 0;
  const auto it = childByPlacement_.find({parentInstanceId, componentId});
  return it == childByPlacement_.end() ? 0 : it->second;
}

// Returns a copy, so a caller can go through it while adding instances, which may change the
// stored list.
std::vector<std::uint64_t> BlockTree::childInstances(std::uint64_t instanceId) const {
  const auto it = children_.find(instanceId);
  return it == children_.end() ? std::vector<std::uint64_t>() : it->second;
}

// Derives all six indexes anew from definitions_ and instances_, and is needed whenever records
// change position. Children end up in the order of instances_, and for a repeated key the later
// record wins, as in addInstance. It leaves the revision alone, so the caller has to bump it.
void BlockTree::rebuildIndexes() {
  definitionIndex_.clear();
  instanceIndex_.clear();
  instanceCounts_.clear();
  componentIndex_.clear();
  children_.clear();
  childByPlacement_.clear();
  // Counted first so that componentIndex_ gets its full room at once instead of growing during the
  // fill.
  std::size_t componentCount = 0;
  for (const BlockDefinition& definition : definitions_)
    componentCount += definition.components.size();
  definitionIndex_.reserve(definitions_.size());
  componentIndex_.reserve(componentCount);
  instanceIndex_.reserve(instances_.size());
  children_.reserve(instances_.size());
  childByPlacement_.reserve(instances_.size());
  for (std::size_t i = 0; i < definitions_.size(); ++i) {
    definitionIndex_[definitions_[i].id] = i;
    const std::vector<BlockComponent>& components = definitions_[i].components;
    for (std::size_t k = 0; k < components.size(); ++k)
      componentIndex_[components[k].componentId] = {i, k};
  }
  for (std::size_t k = 0; k < instances_.size(); ++k) {
    const BlockInstance& instance = instances_[k];
    instanceIndex_[instance.instanceId] = k;
    ++instanceCounts_[instance.definitionId];
    children_[instance.parentInstanceId].push_back(instance.instanceId);
    if (instance.parentInstanceId != 0 && instance.parentComponentId != 0)
      childByPlacement_[{instance.parentInstanceId, instance.parentComponentId}] =
          instance.instanceId;
  }
}

}  // namespace kv
