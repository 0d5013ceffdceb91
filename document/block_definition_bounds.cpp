// Cached definition bounds, BLOCK from entities, and the text sources of components and instances.
#include "core/blocks/block_tree.h"

#include <algorithm>

#include "core/cad_source/cad_entity_source.h"
#include "core/geometry/aabb2.h"
#include "document/document.h"

namespace kv {
namespace {

// Bounds are cached as f32: wider values are clamped to the largest finite f32.
constexpr double kMaxFloatBound = 3.4028234663852886e38;
// The outermost definition is depth 0, so the walker still reads content at depth 64 and skips
// what is nested deeper.
constexpr std::size_t kMaxBoundsDepth = 64;

// Calls visit with the member ids, then the entity ids of entity components, skipping 0. An id
// may come more than once: the callers grow a box by strict comparisons, which a value already
// taken in leaves as it was, and a set of seen ids would cost more than the repeats.
template <typename Visit>
void forEachEntityId(const BlockDefinition& definition, Visit visit) {
  for (const std::uint64_t id : definition.memberEntityIds) {
    if (id != 0) visit(id);
  }
  for (const BlockComponent& component : definition.components) {
    if (component.kind == kBlockComponentEntity && component.entityId != 0) {
      visit(component.entityId);
    }
  }
}

// Maps all four corners, because under a rotation two opposite ones no longer span the box. A unit
// square turned by 45 degrees about its origin corner needs x from -0.707 to 0.707 and y from 0 to
// 1.414.
void addMappedCorners(Aabb2& box, const AffineFunction2D& map, double minX, double minY,
                      double maxX, double maxY) {
  box.expand(map.apply({minX, minY}));
  box.expand(map.apply({maxX, minY}));
  box.expand(map.apply({maxX, maxY}));
  box.expand(map.apply({minX, maxY}));
}

// Content marked invisible is never drawn, so it neither widens the bounds nor keeps a walk
// from being culled.
bool isShownContent(const GeometryStore& store, std::uint64_t id) {
  // Membership is tested first, so an id the store no longer holds counts as not shown.
  return store.containsEntity(id) && (store.entityStyleOrDefault(id).flags & kStyleInvisible) == 0;
}

bool isShownNestedInsert(const BlockComponent& component) {
  return component.kind == kBlockComponentNestedInsert && component.definitionId != 0 &&
         (component.insertStyle.flags & kStyleInvisible) == 0;
}

// Clamping comes before the cast because converting a double beyond the float range is undefined.
float clampToFloat(double value) {
  return static_cast<float>(std::clamp(value, -kMaxFloatBound, kMaxFloatBound));
}

// Stores the box as f32 bounds; returns the bounds-valid flag.
bool storeBounds(BlockDefinition& definition, bool hasContent, const Aabb2& box) {
  // An empty definition gets zeroed bounds with the flag off, so zeros alone do not mean a box at
  // the origin: read boundsValid first.
  if (!hasContent || box.maxX < box.minX || box.maxY < box.minY) {
    definition.bounds = {0.0f, 0.0f, 0.0f, 0.0f};
    definition.boundsValid = 0;
    return false;
  }
  definition.bounds = {clampToFloat(box.minX), clampToFloat(box.minY), clampToFloat(box.maxX),
                       clampToFloat(box.maxY)};
  // A NaN would slip past the test above and the clamp, but it fails these comparisons and leaves
  // the flag off.
  const bool valid =
      definition.bounds[0] <= definition.bounds[2] && definition.bounds[1] <= definition.bounds[3];
  definition.boundsValid = valid ? 1 : 0;
  return valid;
}

// Finds the bounds of one definition by walking its whole nested tree. Each entity box is mapped
// straight into the outermost definition's coordinates, without relying on cached bounds of nested
// definitions. The results gather in bounds and hasContent across the recursion, so a walker
// serves one outermost visit and is read after it.
class DefinitionBoundsWalker {
 public:
  DefinitionBoundsWalker(const BlockTree& tree, GeometryStore& store)
      : tree_(tree), store_(store) {}

  void visit(std::uint32_t definitionId, const AffineFunction2D& placement, std::size_t depth) {
    if (depth > kMaxBoundsDepth) return;
    // The path holds only the definitions now open. One that contains itself is cut off here,
    // while one inserted twice side by side is measured at both placements.
    if (std::find(path_.begin(), path_.end(), definitionId) != path_.end()) return;
    const BlockDefinition* definition = tree_.findDefinition(definitionId);
    if (definition == nullptr) return;
    path_.push_back(definitionId);
    forEachEntityId(*definition, [&](std::uint64_t id) {
      if (!isShownContent(store_, id)) return;
      const Aabb2 box = store_.entityBounds(id);
      // An inverted box means the entity has no extent; mapping its corners would add false
      // points.
      if (box.maxX < box.minX || box.maxY < box.minY) return;
      addMappedCorners(bounds, placement, box.minX, box.minY, box.maxX, box.maxY);
      hasContent = true;
    });
    // The definition may move in memory while nested ones are looked up: copy what is needed.
    std::vector<std::pair<std::uint32_t, AffineFunction2D>> nested;
    for (const BlockComponent& component : definition->components) {
      if (isShownNestedInsert(component))
        nested.emplace_back(component.definitionId, component.placement);
    }
    for (const auto& [child, childPlacement] : nested) {
      // The composed map takes the child's content directly to the outermost coordinates, so boxes
      // are not boxed again at each level.
      visit(child, AffineFunction2D::compose(placement, childPlacement), depth + 1);
    }
    // Closes the definition again so that a sibling insert of it can be walked.
    path_.pop_back();
  }

  Aabb2 bounds;
  bool hasContent = false;

 private:
  const BlockTree& tree_;
  GeometryStore& store_;
  std::vector<std::uint32_t> path_;
};

// Refreshes the cached bounds of many definitions, each computed once however often it is
// inserted. A state of 0 is unseen, 1 in progress and 2 done. Nested content comes from the
// child's stored box rather than from its entities, so under a rotated placement the result can be
// larger than the walker's.
class DefinitionBoundsMemo {
 public:
  DefinitionBoundsMemo(BlockTree& tree, GeometryStore& store) : tree_(tree), store_(store) {
    state_.reserve(tree.definitions().size() + 1);
  }

  bool compute(std::uint32_t definitionId) {
    BlockDefinition* definition = tree_.findDefinition(definitionId);
    if (definition == nullptr) return false;
    // A definition seen for the first time starts at 0 here.
    std::uint8_t& state = state_[definitionId];
    if (state == 2) return definition->boundsValid != 0;
    // State 1 means the definition was reached again from its own content. The inner call reports
    // no bounds, which ends the recursion; the outer call, still running, stores the final flag.
    if (state == 1) {
      definition->boundsValid = 0;
      return false;
    }
    state = 1;
    Aabb2 box;
    bool hasContent = false;
    forEachEntityId(*definition, [&](std::uint64_t id) {
      if (!isShownContent(store_, id)) return;
      const Aabb2 entityBox = store_.entityBounds(id);
      if (!entityBox.isValid()) return;
      box.include(entityBox);
      hasContent = true;
    });
    std::vector<std::pair<std::uint32_t, AffineFunction2D>> nested;
    for (const BlockComponent& component : definition->components) {
      if (isShownNestedInsert(component))
        nested.emplace_back(component.definitionId, component.placement);
    }
    for (const auto& [child, placement] : nested) {
      // The child has to be finished first, as its stored bounds are read just below. A child
      // without valid bounds adds nothing.
      if (!compute(child)) continue;
      const BlockDefinition* nestedDefinition = tree_.findDefinition(child);
      const std::array<float, 4>& b = nestedDefinition->bounds;
      if (b[2] < b[0] || b[3] < b[1]) continue;
      addMappedCorners(box, placement, b[0], b[1], b[2], b[3]);
      hasContent = true;
    }
    const bool valid = storeBounds(*tree_.findDefinition(definitionId), hasContent, box);
    // Set only after the bounds are stored, since state 2 lets other callers rely on the cached
    // flag.
    state_[definitionId] = 2;
    return valid;
  }

 private:
  BlockTree& tree_;
  GeometryStore& store_;
  std::unordered_map<std::uint32_t, std::uint8_t> state_;
};

// A null source is refused, so neither setter below can be used to clear a text source.
bool isTextSource(const std::shared_ptr<const CadEntitySource>& source) {
  return source != nullptr && source->kind == CadSourceKind::kSpatialMetadata;
}

}  // namespace

// The revision moves only when the source is stored; an unknown id or a refused source leaves the
// tree as it was.
bool BlockTree::setComponentTextSource(std::uint64_t componentId,
                                       std::shared_ptr<const CadEntitySource> source) {
  BlockComponent* component = findComponent(componentId);
  if (component == nullptr || !isTextSource(source)) return false;
  component->textSource = std::move(source);
  bumpRevision();
  return true;
}

// Follows the same rules as the component setter, but the source is held by this one instance.
bool BlockTree::setInstanceTextSource(std::uint64_t instanceId,
                                      std::shared_ptr<const CadEntitySource> source) {
  BlockInstance* instance = findInstance(instanceId);
  if (instance == nullptr || !isTextSource(source)) return false;
  instance->textSource = std::move(source);
  bumpRevision();
  return true;
}

// Creates the definition with its members first, then fills in the parameters and measures it,
// since the bounds are read from the stored members. A negative parameterValue leaves the
// parameters as creation set them.
std::uint32_t BlockTree::defineFromEntities(std::string name,
                                            const std::vector<std::uint64_t>& entityIds,
                                            Document& document, float parameterValue) {
  const std::uint32_t id = createDefinitionWithMembers(std::move(name), entityIds);
  if (BlockDefinition* definition = findDefinition(id);
      definition != nullptr && !(parameterValue < 0.0f)) {
    definition->parameters.fill(parameterValue);
    bumpRevision();
  }
  refreshDefinitionBounds(id, document);
  return id;
}

// Updates this definition alone: the cached bounds of definitions that insert it stay as they are.
// The result tells whether the bounds are valid, and the revision moves even when they are not;
// only an unknown id leaves it alone.
bool BlockTree::refreshDefinitionBounds(std::uint32_t definitionId, Document& document) {
  if (findDefinition(definitionId) == nullptr) return false;
  DefinitionBoundsWalker walker(*this, document.store);
  walker.visit(definitionId, AffineFunction2D{}, 0);
  const bool valid = storeBounds(*findDefinition(definitionId), walker.hasContent, walker.bounds);
  bumpRevision();
  return valid;
}

// One memo serves the whole pass, so the order of the ids does not matter for nesting: a child
// already computed for its parent returns at once on its own turn. The revision moves once for the
// pass, not per definition.
void BlockTree::refreshAllDefinitionBounds(Document& document) {
  DefinitionBoundsMemo memo(*this, document.store);
  // The ids are copied so that the loop does not iterate the definitions while compute looks them
  // up and writes to them.
  std::vector<std::uint32_t> ids;
  ids.reserve(definitions_.size());
  for (const BlockDefinition& definition : definitions_)
    ids.push_back(definition.id);
  for (const std::uint32_t id : ids)
    memo.compute(id);
  bumpRevision();
}

}  // namespace kv
