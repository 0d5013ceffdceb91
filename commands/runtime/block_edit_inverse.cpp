/*
 * Maps world transforms into the block definition open for editing, and keeps that definition's
 * components in step with entities that are added or erased meanwhile. The functions start from
 * the document's active instance id, where 0 means no block is open, and go from the instance to
 * its definition. The two Document methods change the component list, then have the definition's
 * bounds recomputed from what is left.
 */
#include "commands/runtime/block_edit_inverse.h"

#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"

namespace kv {
namespace {

const BlockDefinition* editedDefinition(const Document& document) {
  const std::uint64_t instanceId = document.activeBlockEditInstance();
  if (instanceId == 0) return nullptr;
  const BlockInstance* instance = document.blocks.findInstance(instanceId);
  return instance ? document.blocks.findDefinition(instance->definitionId) : nullptr;
}

bool showsEntity(const BlockDefinition& definition, std::uint64_t entityId) {
  for (const BlockComponent& component : definition.components) {
    if (component.kind == kBlockComponentEntity && component.entityId == entityId) return true;
  }
  return false;
}

}  // namespace

std::optional<AffineFunction2D> blockEditInverse(const Document& document) {
  const std::uint64_t instanceId = document.activeBlockEditInstance();
  if (instanceId == 0) return AffineFunction2D{};
  // Without this test the transform would be asked of an instance that may no longer exist.
  if (!editedDefinition(document)) return std::nullopt;
  return document.blocks.instanceWorldTransform(instanceId).inverse();
}

std::optional<std::uint64_t> blockEditComponentOf(const Document& document,
                                                  std::uint64_t entityId) {
  const BlockDefinition* definition = editedDefinition(document);
  if (!definition) return std::nullopt;
  for (const BlockComponent& component : definition->components) {
    if (component.kind == kBlockComponentEntity && component.entityId == entityId) {
      return component.componentId;
    }
  }
  return std::nullopt;
}

std::optional<Matrix3> blockEditSpaceMatrix(const Document& document, const Matrix3& matrix) {
  const std::uint64_t instanceId = document.activeBlockEditInstance();
  if (instanceId == 0) return std::nullopt;
  const std::optional<AffineFunction2D> inverse = blockEditInverse(document);
  if (!inverse) return std::nullopt;
  const AffineFunction2D world = document.blocks.instanceWorldTransform(instanceId);
  // In compose the second argument applies first, so the result is world, then matrix, then
  // inverse. With a placement that shifts by (10, 0) and a quarter turn about the origin,
  // definition point (1, 0) goes to (11, 0), (0, 11) and finally (-10, 11).
  const AffineFunction2D moved =
      AffineFunction2D::compose(AffineFunction2D::fromMatrix3(matrix), world);
  return placementMatrix(AffineFunction2D::compose(*inverse, moved));
}

bool Document::attachToBlockEdit(std::uint64_t entityId) {
  if (activeBlockEditInstance() == 0) return true;
  const BlockDefinition* definition = editedDefinition(*this);
  if (!definition) return false;
  // The id is copied so the pointer isn't needed once the component list changes.
  const std::uint32_t definitionId = definition->id;
  if (blocks.addComponent(definitionId, entityId, {}, {}) == 0) return false;
  bool refreshed = false;
  try {
    refreshed = blocks.refreshDefinitionBounds(definitionId, *this);
  } catch (...) {
    // A component whose bounds could not be computed must not stay, so a throw and a plain failure
    // both take it out again. The entity itself stays in the store.
    blocks.removeComponentsReferencing(definitionId, entityId);
    throw;
  }
  if (!refreshed) blocks.removeComponentsReferencing(definitionId, entityId);
  return refreshed;
}

bool Document::eraseInBlockEdit(std::uint64_t entityId) {
  if (!blockEditComponentOf(*this, entityId)) {
    store.eraseEntity(entityId);
    return true;
  }
  // The dereference relies on blockEditComponentOf having found a component, which it can do only
  // with an edited definition at hand.
  const std::uint32_t definitionId = editedDefinition(*this)->id;
  if (!blocks.removeComponentsReferencing(definitionId, entityId)) return false;
  // Another definition may show the same entity, so the store loses it only when no other one
  // does.
  bool sharedElsewhere = false;
  for (const BlockDefinition& other : blocks.definitions()) {
    if (other.id != definitionId && showsEntity(other, entityId)) sharedElsewhere = true;
  }
  if (!sharedElsewhere && store.containsEntity(entityId)) store.eraseEntity(entityId);
  blocks.refreshDefinitionBounds(definitionId, *this);
  return true;
}

}  // namespace kv
