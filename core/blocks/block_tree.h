// The block model of one drawing: definitions with their components, and placed instances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/matrix4.h"
#include "core/geometry/vec2.h"
#include "core/store/id_slot_index.h"

namespace kv {

class Document;
class GeometryStore;
struct CadEntitySource;

// The values the tree hands out next for new definitions, components, instances, instance
// sequences and branches.
struct BlockIdCounters {
  std::uint32_t definitionId = 1;
  std::uint64_t componentId = 1;
  std::uint64_t instanceId = 1;
  std::uint64_t instanceSequence = 1;
  std::uint64_t branch = 1;
};

// Each counter the larger of the two.
BlockIdCounters higherIdCounters(const BlockIdCounters& a, const BlockIdCounters& b);

// World placements follow at most this many instances up a parent chain.
inline constexpr std::size_t kMaxInstanceChain = 128;

// The tree holds no geometry: entity components name store entities (flagged as not shown on
// their own), and instances show them. Pointers from the lookups stay valid until the next
// operation that adds or removes definitions, components or instances. Not synchronised.
class BlockTree {
 public:
  BlockTree();
  BlockTree(const BlockTree&) = default;
  // Copies the counters and stamp (no new stamp), takes over both vectors, every index and
  // every map, leaving them empty in the source.
  BlockTree(BlockTree&& other) noexcept;
  BlockTree& operator=(const BlockTree&) = default;
  BlockTree& operator=(BlockTree&&) noexcept = default;

  std::uint64_t revision() const { return revision_; }
  std::uint64_t revisionStamp() const { return revisionStamp_; }
  // Adds 1 to the revision (never 0) and takes a fresh process-wide stamp. For callers that
  // write record fields through the lookups.
  void bumpRevision();

  BlockIdCounters idCounters() const;
  // Raises each counter that is below the given value; counters are never lowered, so ids that
  // another picture of the drawing already handed out are not given again.
  void raiseIdCounters(const BlockIdCounters& floor);

  void reserve(std::uint64_t definitionCount, std::uint64_t componentCount,
               std::uint64_t instanceCount);
  // Room for this many instances in all; does nothing for no more than the tree holds.
  void reserveInstances(std::uint64_t instanceCount);

  // Names are not checked: empty and duplicate names are accepted.
  std::uint32_t addDefinition(std::string name, std::string handle, Vec2 basePoint);
  // A definition whose member list is entityIds, with one entity component per id in order.
  std::uint32_t createDefinitionWithMembers(std::string name,
                                            const std::vector<std::uint64_t>& entityIds);
  // 0 when the definition does not exist; the entity is not checked.
  std::uint64_t addComponent(std::uint32_t definitionId, std::uint64_t entityId, std::string name,
                             std::string handle);
  // Components made ahead, appended in order as entity components with the next component ids,
  // as addComponent would add them one by one; a large import builds their names and handles on
  // another thread. Returns how many were added: all, or none when the definition does not exist.
  std::size_t appendEntityComponents(std::uint32_t definitionId,
                                     std::vector<BlockComponent> components);
  // 0 unless both exist, they differ and child does not already reach parent.
  std::uint64_t addNestedInsert(std::uint32_t parentDefinitionId, std::uint32_t childDefinitionId,
                                const AffineFunction2D& placement, std::string handle);
  // Without the self and cycle tests; callers check definitionGraphIsAcyclic() afterwards.
  std::uint64_t addNestedInsertUnchecked(std::uint32_t parentDefinitionId,
                                         std::uint32_t childDefinitionId,
                                         const AffineFunction2D& placement, std::string handle);
  // Removes the entity components showing entityId and the id from the member list. False, and
  // no revision change, when no component was removed.
  bool removeComponentsReferencing(std::uint32_t definitionId, std::uint64_t entityId);
  // Throws std::invalid_argument "block definition not found", "parent block instance not
  // found" or "parent block component does not reference definition"; nothing changes then.
  std::uint64_t addInstance(std::uint32_t definitionId, const AffineFunction2D& placement,
                            std::uint64_t parentInstanceId, std::uint64_t parentComponentId,
                            std::string handle);

  // The definitions from `from` to target through nested inserts, both included (just `from`
  // when they are one); empty when from does not place target at any depth.
  std::vector<std::uint32_t> definitionPath(std::uint32_t from, std::uint32_t target) const;
  bool definitionReaches(std::uint32_t from, std::uint32_t target) const;
  // What keeps the nested inserts from forming a tree, the first found: a nested insert that
  // names a missing definition (its owner and the missing id), or a cycle as the ring of its
  // definitions, each placing the next and the last the first. All empty for a sound graph.
  struct DefinitionGraphDefect {
    std::uint32_t ownerDefinitionId = 0;
    std::uint32_t missingDefinitionId = 0;
    std::vector<std::uint32_t> cycle;
  };
  DefinitionGraphDefect definitionGraphDefect() const;
  // False when nested inserts form a cycle or name a missing definition.
  bool definitionGraphIsAcyclic() const;

  const BlockDefinition* findDefinition(std::uint32_t id) const;
  BlockDefinition* findDefinition(std::uint32_t id);
  const BlockInstance* findInstance(std::uint64_t id) const;
  BlockInstance* findInstance(std::uint64_t id);
  const BlockComponent* findComponent(std::uint64_t id) const;
  BlockComponent* findComponent(std::uint64_t id);
  // The instance placed for one nested-insert component inside one parent instance; 0 if none.
  std::uint64_t findChildInstance(std::uint64_t parentInstanceId, std::uint64_t componentId) const;
  // The child instances in storage order; id 0 lists the top-level instances.
  std::vector<std::uint64_t> childInstances(std::uint64_t instanceId) const;

  const std::vector<BlockDefinition>& definitions() const { return definitions_; }
  const std::vector<BlockInstance>& instances() const { return instances_; }
  // How many instances place the definition, kept as instances come and go (and refilled by
  // rebuildIndexes), so that counting needs no walk over every instance.
  std::uint64_t instanceCountOf(std::uint32_t definitionId) const;

  std::string definitionDisplayName(std::uint32_t definitionId) const;
  // Refused for an unknown definition, an empty name, a name another definition has, and an
  // anonymous name for a definition that is another's dynamic source.
  bool renameDefinition(std::uint32_t definitionId, std::string newName);
  bool setDefinitionBasePoint(std::uint32_t definitionId, Vec2 basePoint);
  // Refused for a non-finite value.
  bool setDefinitionBaseZ(std::uint32_t definitionId, double baseZ);
  // The tab name and tab order of a paper-space layout definition.
  bool setDefinitionLayout(std::uint32_t definitionId, std::string layoutName,
                           std::int32_t tabOrder);
  // Overlay and path are kept only for a reference.
  bool setDefinitionXrefPath(std::uint32_t definitionId, bool isReference, bool isOverlay,
                             std::string path);
  // 3D matrices kept for exchange; refused for an unknown id or a non-finite value.
  bool setComponentTransform3d(std::uint64_t componentId, const Matrix4& matrix);
  bool setInstanceTransform3d(std::uint64_t instanceId, const Matrix4& matrix);
  const Matrix4* componentTransform3d(std::uint64_t componentId) const;
  const Matrix4* instanceTransform3d(std::uint64_t instanceId) const;

  // Replaces the whole tree by records read from a file when their ids are consistent;
  // otherwise returns false and leaves the tree as it was. Both vectors are consumed.
  bool adoptLoadedRecords(std::vector<BlockDefinition>&& definitions,
                          std::vector<BlockInstance>&& instances);
  // Refills the lookup maps, child lists and instance counts from the two vectors.
  void rebuildIndexes();

  // The instance's placement in model space: its own, then each parent's up the chain, which
  // stops at a repeated id or after kMaxInstanceChain instances. Identity when an instance of
  // the chain is missing.
  AffineFunction2D instanceWorldTransform(std::uint64_t instanceId) const;

  // True when the instance, or the component it realises, or any ancestor is locked.
  bool isInstanceLocked(std::uint64_t instanceId) const;
  // True when the instance or one above it is placed by an insert marked invisible
  // (kStyleInvisible on the insert style): it is kept, but nothing it places is shown.
  bool isInstanceInvisible(std::uint64_t instanceId) const;
  // Whether the block-content entity is locked inside the instance: the instance chain is
  // locked, or the definition's first entity component showing the entity is.
  bool isLockedAt(std::uint64_t instanceId, std::uint64_t entityId) const;

  // Applies the map to the instance in model space; refused for a missing or locked instance
  // and under a parent whose world placement has no inverse.
  bool transformInstance(std::uint64_t instanceId, const AffineFunction2D& map);
  // Copies the instance and everything below it in this tree, mapped by the map; the copy
  // hangs under newParentId (0 = top level). 0 on failure, with no copy left behind.
  std::uint64_t copyInstanceTransformed(std::uint64_t instanceId, std::uint64_t newParentId,
                                        const AffineFunction2D& map);
  std::uint64_t copyInstance(std::uint64_t instanceId, const AffineFunction2D& map);
  // Replaces top-level, unlocked instances by transformed copies of their leaf entities. All or
  // nothing: on failure the copies made are erased and the tree is unchanged.
  bool explodeInstances(const std::vector<std::uint64_t>& instanceIds, GeometryStore& store,
                        std::vector<std::uint64_t>* newEntityIds = nullptr);
  // Removes the instance and everything below it; refused when it or an ancestor is locked.
  bool removeInstance(std::uint64_t instanceId);
  bool setInstanceClip(std::uint64_t instanceId, bool enabled, bool inverted,
                       std::span<const Vec2> polygon);
  const XclipBoundary* instanceClip(std::uint64_t instanceId) const;

  // Accept only spatial-metadata sources for an existing component or instance.
  bool setComponentTextSource(std::uint64_t componentId,
                              std::shared_ptr<const CadEntitySource> source);
  bool setInstanceTextSource(std::uint64_t instanceId,
                             std::shared_ptr<const CadEntitySource> source);
  // BLOCK: a definition made of the entities; a parameter value that is not negative is
  // written to all five parameters. The bounds are refreshed.
  std::uint32_t defineFromEntities(std::string name, const std::vector<std::uint64_t>& entityIds,
                                   Document& document, float parameterValue);
  // Measures the definition's content through nested inserts; returns the bounds-valid flag.
  bool refreshDefinitionBounds(std::uint32_t definitionId, Document& document);
  // Refreshes every definition once, nested definitions from their cached boxes.
  void refreshAllDefinitionBounds(Document& document);

  // The BLOCKTREE text: definitions, the definition graph and the instance tree, one line each.
  std::vector<std::string> report() const;
  // One instance line without indentation: ids, world origin and axis images, markers.
  std::string describeInstance(const BlockInstance& instance) const;

 private:
  struct IdHash {
    std::size_t operator()(std::uint32_t key) const;
    std::size_t operator()(std::uint64_t key) const;
  };
  using PlacementKey = std::pair<std::uint64_t, std::uint64_t>;
  struct PlacementKeyHash {
    std::size_t operator()(const PlacementKey& key) const;
  };
  using ComponentPosition = std::pair<std::size_t, std::size_t>;

  // Whether the test holds for the instance or for one it lies in, each with the component that
  // nests it (null for a top-level instance). A chain longer than the instance count is a cycle
  // and ends the walk, as does a missing instance.
  bool anyUpTheChain(
      std::uint64_t instanceId,
      const std::function<bool(const BlockInstance&, const BlockComponent*)>& test) const;
  std::uint64_t appendComponent(std::size_t definitionPosition, BlockComponent component);
  std::uint64_t copyInstanceRecursive(std::uint64_t instanceId, std::uint64_t newParentId,
                                      const AffineFunction2D& map,
                                      std::vector<std::uint64_t>& created);
  // Collects the instances below each root through the child lists, depth first.
  std::vector<std::uint64_t> collectSubtrees(const std::vector<std::uint64_t>& roots) const;
  void eraseInstanceRecords(const std::vector<std::uint64_t>& ids);
  std::uint64_t appendNestedInsert(std::uint32_t parentDefinitionId,
                                   std::uint32_t childDefinitionId,
                                   const AffineFunction2D& placement, std::string handle);

  std::uint64_t revision_ = 1;
  std::uint64_t revisionStamp_ = 0;
  std::uint32_t nextDefinitionId_ = 1;
  std::uint64_t nextComponentId_ = 1;
  std::uint64_t nextInstanceId_ = 1;
  std::uint64_t nextInstanceSequence_ = 1;
  std::uint64_t nextBranch_ = 1;
  std::vector<BlockDefinition> definitions_;
  std::vector<BlockInstance> instances_;
  // Definition, component and instance ids are handed out in sequence, so a slot list indexed
  // by id holds them: a large import adds millions without a node each, and ids a file spreads
  // far apart go to the index's map instead.
  IdSlotIndex<std::size_t> definitionIndex_;
  IdSlotIndex<std::size_t> instanceIndex_;
  // By definition id.
  IdSlotIndex<std::uint64_t> instanceCounts_;
  IdSlotIndex<ComponentPosition> componentIndex_;
  std::unordered_map<std::uint64_t, Matrix4, IdHash> componentTransforms3d_;
  std::unordered_map<std::uint64_t, Matrix4, IdHash> instanceTransforms3d_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>, IdHash> children_;
  std::unordered_map<PlacementKey, std::uint64_t, PlacementKeyHash> childByPlacement_;
};

}  // namespace kv
