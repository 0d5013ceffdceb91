/*
 * Turns the leaves of the shared block walk into drawing calls along two routes. For the drawing's
 * own instances each leaf is repacked as a visit and passed to a sink, which may be the
 * block-component painter. For an attached drawing each leaf is placed in the host, tested against
 * the cell's stacks and drawn as a reference entity.
 */
#include "render/screen/scene/block_instance_walk.h"

#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"
#include "render/screen/scene/block_component_painter.h"
#include "render/screen/scene/internal/placed_entity_kinds.h"

namespace kv::ui {
namespace {

void walkLeaves(const BlockTree& tree, std::uint64_t instanceId, const Aabb2& viewBox,
                const BlockLeafVisitor& visitor) {
  const BlockLeafCulling culling{viewBox, 0.0};
  if (instanceId != 0) {
    walkCulledInstanceLeaves(tree, instanceId, culling, visitor);
    return;
  }
  walkCulledBlockLeaves(tree, culling, visitor);
}

}  // namespace

void visitBlockInstanceComponents(const BlockTree& tree, std::uint64_t instanceId,
                                  const Aabb2& viewBox, const ComponentSink& sink) {
  walkLeaves(tree, instanceId, viewBox, [&sink](const BlockLeaf& leaf) {
    // The fields are filled by position, and the first three are ids of one type, so reordering
    // them in the struct would swap them silently. The visit points into the leaf, so a sink must
    // not keep it after the call.
    sink({leaf.entityId,
          leaf.instanceId,
          leaf.componentId,
          leaf.placement,
          leaf.attributeValue,
          {leaf.clipStack, leaf.clipCount},
          &leaf});
  });
}

void walkBlockInstanceComponents(const BlockTree& tree, std::uint64_t instanceId,
                                 const Aabb2& viewBox, BlockComponentPass& pass) {
  visitBlockInstanceComponents(tree, instanceId, viewBox, [&pass](const ComponentVisit& visit) {
    drawBlockComponent(pass, visit);
  });
}

void drawReferenceBlockInstance(const ReferenceDrawContext& context, std::uint64_t instanceId,
                                const Aabb2& localView) {
  walkLeaves(context.document.blocks, instanceId, localView, [&context](const BlockLeaf& leaf) {
    const Document& document = context.document;
    if (!document.isInWorkingScope(leaf.instanceId)) return;
    // The leaf's placement applies first, then the cell's: entity to attached drawing, then to
    // host. The walk culled in the attached drawing's coordinates, while the box below is in the
    // host's.
    const AffineFunction2D world = AffineFunction2D::compose(context.placement, leaf.placement);
    const Aabb2 box = placedEntityBox(document, leaf.entityId, world);
    // The box tests only drop entities that cannot show; those partly inside pass, so the same
    // stacks go on to the painter for clipping.
    if (context.planes != nullptr && !context.planes->boxMayBeVisible(box)) return;
    if (context.clipStack != nullptr && !context.clipStack->boxMayBeVisible(box)) return;
    drawReferenceEntity(context.pass, document, leaf.entityId, world, context.clipStack,
                        context.planes);
  });
}

}  // namespace kv::ui
