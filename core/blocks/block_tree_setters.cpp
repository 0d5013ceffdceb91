// Block tree definition setters, 3D transforms, display names and adoption of loaded records.
#include "core/blocks/block_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "core/blocks/block_names.h"

namespace kv {

// Edits block definitions by id, keeps 3D matrices for components and instances beside the
// records, and can replace the whole content with loaded records. An edit returns false and
// changes nothing when the definition is missing or the value is refused. Loading first checks
// both record vectors as one set, then swaps them in, drops the matrices, sets the id counters
// past the largest ids found and rebuilds the indexes. The counters can later be raised against
// another set, so that ids from both stay apart.
std::string BlockTree::definitionDisplayName(std::uint32_t definitionId) const {
  const BlockDefinition* definition = findDefinition(definitionId);
  if (definition == nullptr) return "<missing-definition>";
  std::string_view sourceName;
  // sourceName stays empty when there is no dynamic source or its id finds nothing. The view
  // borrows the name held by the tree, so it may be used only while that definition stays in
  // place.
  if (definition->dynamicSourceDefinitionId != 0) {
    if (const BlockDefinition* source = findDefinition(definition->dynamicSourceDefinitionId))
      sourceName = source->name;
  }
  return blockDisplayName(definition->name, definition->handle, definition->id, sourceName);
}

bool BlockTree::renameDefinition(std::uint32_t definitionId, std::string newName) {
  BlockDefinition* definition = findDefinition(definitionId);
  if (definition == nullptr || newName.empty()) return false;
  // Other definitions refer to this one by id as their dynamic source, and such a source has to
  // keep a real name. The load check below likewise refuses a source whose name starts with '*'.
  if (isAnonymousBlockName(newName)) {
    const bool isDynamicSource =
        std::any_of(definitions_.begin(), definitions_.end(), [&](const BlockDefinition& other) {
          return other.dynamicSourceDefinitionId == definitionId;
        });
    if (isDynamicSource) return false;
  }
  // The definition itself is left out of the search, so giving it the name it already has is not a
  // clash; that case returns true further down without a new revision.
  const bool taken =
      std::any_of(definitions_.begin(), definitions_.end(), [&](const BlockDefinition& other) {
        return other.id != definitionId && other.name == newName;
      });
  if (taken) return false;
  if (definition->name == newName) return true;
  definition->name = std::move(newName);
  bumpRevision();
  return true;
}

bool BlockTree::setDefinitionBasePoint(std::uint32_t definitionId, Vec2 basePoint) {
  BlockDefinition* definition = findDefinition(definitionId);
  if (definition == nullptr) return false;
  definition->basePoint = basePoint;
  bumpRevision();
  return true;
}

bool BlockTree::setDefinitionBaseZ(std::uint32_t definitionId, double baseZ) {
  BlockDefinition* definition = findDefinition(definitionId);
  // NaN and infinity are refused before the write, so the earlier height survives a bad call.
  if (definition == nullptr || !std::isfinite(baseZ)) return false;
  definition->baseZ = baseZ;
  bumpRevision();
  return true;
}

bool BlockTree::setDefinitionLayout(std::uint32_t definitionId, std::string layoutName,
                                    std::int32_t tabOrder) {
  BlockDefinition* definition = findDefinition(definitionId);
  if (definition == nullptr) return false;
  definition->layoutName = std::move(layoutName);
  definition->layoutTabOrder = tabOrder;
  bumpRevision();
  return true;
}

bool BlockTree::setDefinitionXrefPath(std::uint32_t definitionId, bool isReference, bool isOverlay,
                                      std::string path) {
  BlockDefinition* definition = findDefinition(definitionId);
  if (definition == nullptr) return false;
  // This comparison has to come before the writes, which overwrite the old values and move path
  // away.
  const bool unchanged = definition->externalReference == (isReference ? 1 : 0) &&
                         definition->overlay == (isOverlay ? 1 : 0) &&
                         definition->referencePath == path;
  definition->externalReference = isReference ? 1 : 0;
  // Overlay and path are kept only for a reference. A call with isReference false, isOverlay true
  // and a path stores 0, 0 and an empty path.
  definition->overlay = isReference && isOverlay ? 1 : 0;
  definition->referencePath = isReference ? std::move(path) : std::string();
  if (!unchanged) bumpRevision();
  return true;
}

bool BlockTree::setComponentTransform3d(std::uint64_t componentId, const Matrix4& matrix) {
  // Only a component that exists can get a matrix, and every element must be finite. The matrix
  // goes into a map keyed by component id, and a second call replaces the first.
  if (findComponent(componentId) == nullptr || !isFiniteMatrix4(matrix)) return false;
  componentTransforms3d_[componentId] = matrix;
  return true;
}

bool BlockTree::setInstanceTransform3d(std::uint64_t instanceId, const Matrix4& matrix) {
  if (findInstance(instanceId) == nullptr || !isFiniteMatrix4(matrix)) return false;
  instanceTransforms3d_[instanceId] = matrix;
  return true;
}

// Null means that no matrix is stored, whether or not the component exists. The pointer leads into
// the map, so it must not be kept across adoptLoadedRecords, which clears that map.
const Matrix4* BlockTree::componentTransform3d(std::uint64_t componentId) const {
  const auto it = componentTransforms3d_.find(componentId);
  return it == componentTransforms3d_.end() ? nullptr : &it->second;
}

const Matrix4* BlockTree::instanceTransform3d(std::uint64_t instanceId) const {
  const auto it = instanceTransforms3d_.find(instanceId);
  return it == instanceTransforms3d_.end() ? nullptr : &it->second;
}

namespace {

// The largest ids found while checking loaded records; the tree's counters continue after them.
struct LoadedMaxima {
  std::uint32_t definitionId = 0;
  std::uint64_t componentId = 0;
  std::uint64_t instanceId = 0;
  std::uint64_t sequence = 0;
  std::uint64_t branch = 0;
};

// The largest value of each id type is refused: the counter after it would wrap to 0.
constexpr std::uint32_t kLastDefinitionId = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kLastId = std::numeric_limits<std::uint64_t>::max();

// Works in several passes because a record may refer to one that comes later: ids are gathered
// first and references are checked against the full sets. The maxima are filled along the way and
// are complete only when the result is true.
bool loadedRecordsAreConsistent(const std::vector<BlockDefinition>& definitions,
                                const std::vector<BlockInstance>& instances, LoadedMaxima& maxima) {
  std::unordered_map<std::uint32_t, const BlockDefinition*> definitionById;
  std::unordered_set<std::uint64_t> componentIds;
  definitionById.reserve(definitions.size());
  for (const BlockDefinition& definition : definitions) {
    // emplace reports false for a key that is already there, so this one test refuses the ids 0
    // and maximum as well as duplicates.
    if (definition.id == 0 || definition.id == kLastDefinitionId ||
        !definitionById.emplace(definition.id, &definition).second)
      return false;
    maxima.definitionId = std::max(maxima.definitionId, definition.id);
    // One set serves all definitions, so a component id must be unique across the whole tree and
    // not just within its own definition.
    for (const BlockComponent& component : definition.components) {
      if (component.componentId == 0 || component.componentId == kLastId ||
          !componentIds.insert(component.componentId).second)
        return false;
      maxima.componentId = std::max(maxima.componentId, component.componentId);
    }
  }
  for (const BlockDefinition& definition : definitions) {
    for (const BlockComponent& component : definition.components) {
      if (component.kind != kBlockComponentNestedInsert) continue;
      if (component.definitionId == 0 || !definitionById.contains(component.definitionId))
        return false;
    }
  }
  for (const BlockDefinition& definition : definitions) {
    const std::uint32_t sourceId = definition.dynamicSourceDefinitionId;
    if (sourceId == 0) continue;
    const auto source = definitionById.find(sourceId);
    // A source must exist, differ from its user and have no source of its own. Chains are
    // therefore one step long and cannot form a cycle.
    if (sourceId == definition.id || source == definitionById.end()) return false;
    // The name is tested without its xref prefixes, so a '*' behind a prefix is refused as well.
    const std::string_view sourceName = stripXrefPrefixes(source->second->name);
    if (sourceName.empty() || sourceName.front() == '*' ||
        source->second->dynamicSourceDefinitionId != 0)
      return false;
  }
  std::unordered_set<std::uint64_t> instanceIds;
  std::unordered_set<std::uint64_t> branches;
  instanceIds.reserve(instances.size());
  branches.reserve(instances.size());
  for (const BlockInstance& instance : instances) {
    // Instance ids and branches must each be unique among the instances. For sequence only the
    // range is checked.
    if (instance.instanceId == 0 || instance.sequence == 0 || instance.branch == 0 ||
        instance.instanceId == kLastId || instance.sequence == kLastId ||
        instance.branch == kLastId || !definitionById.contains(instance.definitionId) ||
        !instanceIds.insert(instance.instanceId).second || !branches.insert(instance.branch).second)
      return false;
    maxima.instanceId = std::max(maxima.instanceId, instance.instanceId);
    maxima.sequence = std::max(maxima.sequence, instance.sequence);
    maxima.branch = std::max(maxima.branch, instance.branch);
  }
  for (const BlockInstance& instance : instances) {
    // A parent id of 0 means there is no parent; any other must belong to the loaded records.
    if (instance.parentInstanceId != 0 && !instanceIds.contains(instance.parentInstanceId))
      return false;
    if (instance.parentComponentId != 0 && !componentIds.contains(instance.parentComponentId))
      return false;
  }
  return true;
}

}  // namespace

bool BlockTree::adoptLoadedRecords(std::vector<BlockDefinition>&& definitions,
                                   std::vector<BlockInstance>&& instances) {
  // The vectors are taken over before the check, so the caller gives them up even when the result
  // is false. The tree itself is unchanged in that case.
  std::vector<BlockDefinition> loadedDefinitions = std::move(definitions);
  std::vector<BlockInstance> loadedInstances = std::move(instances);
  LoadedMaxima maxima;
  if (!loadedRecordsAreConsistent(loadedDefinitions, loadedInstances, maxima)) return false;
  definitions_ = std::move(loadedDefinitions);
  instances_ = std::move(loadedInstances);
  // The matrices belong to ids of the replaced records. If they stayed, a loaded component or
  // instance with the same id would pick up a foreign matrix.
  componentTransforms3d_.clear();
  instanceTransforms3d_.clear();
  // Loaded ids 3 and 7 make the next one 8, and with no records it is 1, which keeps 0 free for
  // "none". The addition cannot wrap because the check refused the largest value.
  nextDefinitionId_ = maxima.definitionId + 1;
  nextComponentId_ = maxima.componentId + 1;
  nextInstanceId_ = maxima.instanceId + 1;
  nextInstanceSequence_ = maxima.sequence + 1;
  nextBranch_ = maxima.branch + 1;
  rebuildIndexes();
  bumpRevision();
  return true;
}

BlockIdCounters BlockTree::idCounters() const {
  // The values are given by position, so their order must follow the members of BlockIdCounters.
  return {nextDefinitionId_, nextComponentId_, nextInstanceId_, nextInstanceSequence_, nextBranch_};
}

// Each counter is compared on its own, so the result can mix both sides: definition and component
// counters 5, 9 and 8, 2 give 8, 9.
BlockIdCounters higherIdCounters(const BlockIdCounters& a, const BlockIdCounters& b) {
  return {std::max(a.definitionId, b.definitionId), std::max(a.componentId, b.componentId),
          std::max(a.instanceId, b.instanceId), std::max(a.instanceSequence, b.instanceSequence),
          std::max(a.branch, b.branch)};
}

void BlockTree::raiseIdCounters(const BlockIdCounters& floor) {
  // Taking the maximum with the current counters means a low floor changes nothing, so ids already
  // passed are not handed out again.
  const BlockIdCounters raised = higherIdCounters(idCounters(), floor);
  nextDefinitionId_ = raised.definitionId;
  nextComponentId_ = raised.componentId;
  nextInstanceId_ = raised.instanceId;
  nextInstanceSequence_ = raised.instanceSequence;
  nextBranch_ = raised.branch;
}

}  // namespace kv
