// Construction, copying and moving of a document, and its entity and instance rules.
#include "document/document.h"

#include <algorithm>
#include <cmath>

#include "compute/dwg_gpu_scene_cache.h"
#include "core/clip/ring_contains_point.h"
#include "core/store/surface_material.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/ostrelin64_text_index.h"
#include "dwg/such_object_index.h"
#include "xref/legacy_link_registry.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// Below this a linetype scale is treated as unset.
constexpr double kMinLinetypeScale = 1e-12;

// Linear search, used by the two entity tests below on isolatedEntities, which is kept as a plain
// list without a matching IdSet.
bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// The default frame that blockEditFrame returns when it gives up fails here on its zero ids. The
// box comparisons admit equality, so a definition of zero width or height still has a frame.
bool BlockEditFrame::isValid() const {
  return instanceId != 0 && definitionId != 0 && localBounds[2] >= localBounds[0] &&
         localBounds[3] >= localBounds[1] && worldBounds.isValid();
}

bool InstanceClipBoundary::isValid() const {
  return instanceId != 0 && enabled != 0 && polygon.size() >= 3 && bounds.isValid();
}

// A boundary that does not clip lets every point through, before inversion is looked at. The
// bounds comparison comes first because it is cheaper than the ring test. Inversion is applied to
// the combined answer, so a point far outside the bounds shows through an inverted boundary.
bool InstanceClipBoundary::containsPoint(Vec2 point) const {
  if (!isValid()) return true;
  const bool inside = point.x >= bounds.minX && point.x <= bounds.maxX && point.y >= bounds.minY &&
                      point.y <= bounds.maxY && clipRingContainsPoint(point, polygon);
  return inverted != 0 ? !inside : inside;
}

bool InstanceClipBoundary::mayShowBox(const Aabb2& box) const {
  if (!isValid() || !box.isValid() || inverted != 0) return true;
  return bounds.intersects(box);
}

Document::Document() = default;
Document::~Document() = default;
Document::Document(const Document& other) = default;
// Scalars such as editScopeRoot keep their values in the source while its lists are emptied, so a
// moved-from document should only be destroyed or assigned to.
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;

Document& Document::operator=(const Document& other) {
  if (this != &other) {
    // Copy first, then take the copy over, so running out of memory half way changes nothing.
    Document copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The layer's colour is copied although the by-layer flag is set too, so the style holds a
// concrete colour from the start.
EntityStyle Document::defaultEntityStyle() const {
  const LayerRecord& layer = layers.currentLayer();
  EntityStyle style;
  style.color = layer.color;
  // Styles hold the layer id signed. The entity tests below cast it back to unsigned before
  // looking the layer up.
  style.layerId = static_cast<std::int32_t>(layer.id);
  style.flags = kStyleColorByLayer | kStyleLinetypeByLayer;
  style.linetypeCode = 0;
  // Zero, negative, NaN and infinite scales all become 1. For example, celtScale 0 gives 1.0 and
  // 2.5 stays 2.5.
  style.linetypeScale = (std::isfinite(celtScale) && celtScale > kMinLinetypeScale)
                            ? static_cast<float>(celtScale)
                            : 1.0f;
  style.plotColorIndex = 0;
  style.generatedOutput = 0;
  return style;
}

// Each list must be emptied together with its id set, or membership tests would still find objects
// that the lists no longer hold.
void Document::clearSelection() {
  selectedEntities.clear();
  selectedEntitySet.clear();
  selectedInstanceSet.clear();
  selectedInstances.clear();
  selectedSemantic.clear();
  entitySelectionPolygons.clear();
  instanceSelectionPolygons.clear();
}

void Document::setEntitySelection(std::vector<std::uint64_t> ids) {
  // The set is filled before the move, because ids is empty afterwards.
  selectedEntitySet.assign(ids.begin(), ids.end());
  selectedEntities = std::move(ids);
}

void Document::setInstanceSelection(std::vector<std::uint64_t> ids) {
  selectedInstanceSet.assign(ids.begin(), ids.end());
  selectedInstances = std::move(ids);
}

std::uint64_t Document::activeBlockEditInstance() const {
  return blockEditStack.empty() ? 0 : blockEditStack.back();
}

// Walks from the instance up through its parents until it meets the root. With root 5 and the
// chain 9, 7, 5, the third round answers true. Parent id 0 ends the chain.
bool Document::isWithinEditScope(std::uint64_t instanceId) const {
  if (editScopeRoot == 0) return false;
  // Parent chains are acyclic in a consistent tree; the bound guards a corrupted one.
  constexpr int kMaxParentSteps = 256;
  std::uint64_t current = instanceId;
  for (int step = 0; current != 0 && step <= kMaxParentSteps; ++step) {
    if (current == editScopeRoot) return true;
    const BlockInstance* instance = blocks.findInstance(current);
    if (instance == nullptr) return false;
    current = instance->parentInstanceId;
  }
  return false;
}

// Without isolation every id is in scope. With it, an instance counts when it or one of its
// parents is isolated, so isolating a block keeps its nested instances. An empty isolatedInstances
// then leaves no instance in scope.
bool Document::isInWorkingScope(std::uint64_t instanceId) const {
  if (isolationActive == 0) return true;
  for (const std::uint64_t root : isolatedInstances) {
    std::uint64_t current = instanceId;
    // Parent chains are acyclic in a consistent tree; the bound guards a corrupted one.
    for (std::size_t step = 0; current != 0 && step <= blocks.instances().size(); ++step) {
      if (current == root) return true;
      const BlockInstance* instance = blocks.findInstance(current);
      // Ends the walk for this root only; the remaining roots are still tried.
      if (instance == nullptr) break;
      current = instance->parentInstanceId;
    }
  }
  return false;
}

bool Document::isInstanceSelectable(std::uint64_t instanceId) const {
  return isInWorkingScope(instanceId) && !blocks.isInstanceInvisible(instanceId);
}

bool Document::isEntityVisible(std::uint64_t id) const {
  const EntityStyle* style = store.entityStyle(id);
  // An id without a style is treated as hidden, as is one whose layer cannot be found below.
  if (style == nullptr || (style->flags & (kStyleNotShownAlone | kStyleInvisible)) != 0)
    return false;
  const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(style->layerId));
  if (layer == nullptr || !layer->isOn) return false;
  if (isolationActive != 0) return contains(isolatedEntities, id);
  return true;
}

// Asks for more than isEntityVisible does: a hidden wipeout and an entity on a frozen layer cannot
// be picked either.
bool Document::isEntitySelectable(std::uint64_t id) const {
  if (const SurfaceMaterial* material = store.surfaceHatch(id);
      material != nullptr && material->kind == kMaterialHiddenWipeout) {
    return false;
  }
  const EntityStyle* style = store.entityStyle(id);
  if (style == nullptr || (style->flags & (kStyleNotShownAlone | kStyleInvisible)) != 0)
    return false;
  const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(style->layerId));
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return false;
  if (isolationActive != 0 && !contains(isolatedEntities, id)) return false;
  return true;
}

// Concerns locks and layer state only. Isolation and the invisible flag are not consulted, so a
// true answer does not mean that the entity can be seen or picked.
bool Document::isEntityEditable(std::uint64_t id) const {
  const EntityStyle* style = store.entityStyle(id);
  if (style == nullptr) return false;
  const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(style->layerId));
  if (layer == nullptr || !layer->isOn || layer->isFrozen || layer->isLocked) return false;
  if ((style->flags & kStyleNotEditable) != 0) return false;
  const std::uint64_t editInstance = activeBlockEditInstance();
  // An entity not shown on its own takes its lock from the block tree, asked for the innermost
  // edited instance. Outside BLOCKEDIT this lock is not consulted.
  if ((style->flags & kStyleNotShownAlone) != 0 && editInstance != 0 &&
      blocks.isLockedAt(editInstance, id)) {
    return false;
  }
  return true;
}

// Each early return yields a default frame, whose isValid is false, so callers test that instead
// of an error.
BlockEditFrame Document::blockEditFrame() const {
  const std::uint64_t instanceId = activeBlockEditInstance();
  if (instanceId == 0) return {};
  const BlockInstance* instance = blocks.findInstance(instanceId);
  if (instance == nullptr) return {};
  const BlockDefinition* definition = blocks.findDefinition(instance->definitionId);
  if (definition == nullptr || definition->boundsValid == 0) return {};
  const std::array<float, 4>& box = definition->bounds;
  if (box[2] < box[0] || box[3] < box[1]) return {};

  BlockEditFrame frame;
  frame.instanceId = instanceId;
  frame.definitionId = definition->id;
  frame.placement = blocks.instanceWorldTransform(instanceId);
  frame.localBounds = box;
  const std::array<Vec2, 4> local{Vec2{box[0], box[1]}, Vec2{box[2], box[1]}, Vec2{box[2], box[3]},
                                  Vec2{box[0], box[3]}};
  // All four corners are mapped because a turned box is not spanned by the images of its minimum
  // and maximum. A unit square at the origin turned 45 degrees counterclockwise sends those two to
  // (0, 0) and (0, 1.41), which has no width; the other two corners widen it to -0.71 and 0.71.
  for (std::size_t i = 0; i < local.size(); ++i) {
    frame.corners[i] = frame.placement.apply(local[i]);
    frame.worldBounds.expand(frame.corners[i]);
  }
  return frame;
}

// The mark sits on the definition, so all instances of one definition get the same answer.
bool Document::isXrefInstance(std::uint64_t instanceId) const {
  const BlockInstance* instance = blocks.findInstance(instanceId);
  if (instance == nullptr) return false;
  const BlockDefinition* definition = blocks.findDefinition(instance->definitionId);
  return definition != nullptr && definition->externalReference != 0;
}

// The result is null when the document owns no registry and the linked one is gone. The returned
// pointer keeps the registry alive while the caller holds it.
std::shared_ptr<XrefRegistry> Document::activeXrefRegistry() const {
  if (xrefRegistry) return xrefRegistry;
  return xrefRegistryWeak.lock();
}

std::shared_ptr<LegacyLinkRegistry> Document::activeLegacyLinks() const {
  if (legacyLinks) return legacyLinks;
  return legacyLinksWeak.lock();
}

const XrefPlacement* Document::xrefAssetForInstance(std::uint64_t instanceId) const {
  const std::shared_ptr<XrefRegistry> registry = xrefRegistryWeak.lock();
  if (!registry) return nullptr;
  const BlockInstance* instance = blocks.findInstance(instanceId);
  // Placements are looked up by xrefOwnerKey and the instance's handle, so an instance without a
  // handle cannot have one.
  if (instance == nullptr || instance->handle.empty()) return nullptr;
  return registry->findPlacement(xrefOwnerKey, instance->handle);
}

InstanceClipBoundary Document::worldClipBoundary(std::uint64_t instanceId) const {
  InstanceClipBoundary result;
  result.instanceId = instanceId;
  const XclipBoundary* boundary = nullptr;
  if (xrefRegistryWeak.lock()) {
    // With a live registry the reference placement is the only source of the clip.
    if (const XrefPlacement* placement = xrefAssetForInstance(instanceId)) {
      boundary = &placement->clip;
    }
  } else if (const BlockInstance* instance = blocks.findInstance(instanceId)) {
    boundary = &instance->clip;
  }
  // Only instanceId is set at this point, so the result is not valid and its tests let everything
  // show.
  if (boundary == nullptr || boundary->polygon.size() < 3) return result;

  // A switched-off clip still gets its polygon and bounds below, so callers can read the outline
  // while the tests ignore it.
  result.enabled = boundary->state == kXclipEnabled ? 1 : 0;
  result.inverted = boundary->inverted;
  // Stored clip vertices are in the instance's own coordinates and need its world transform.
  const AffineFunction2D world = blocks.instanceWorldTransform(instanceId);
  result.polygon.reserve(boundary->polygon.size());
  for (const Vec2& vertex : boundary->polygon) {
    result.polygon.push_back(world.apply(vertex));
    // The bounds grow from the mapped vertices, so they enclose the whole world polygon. Both
    // containsPoint and mayShowBox rely on this for their rejects.
    result.bounds.expand(result.polygon.back());
  }
  return result;
}

}  // namespace kv
