/*
 * Draws one component of a placed block, or one entity of a reference drawing, onto the scene's
 * surface. For a component, componentLook first decides whether it shows at all and works out its
 * style, colour, width and clipping; drawBlockComponent then turns that look into a stroke and a
 * request for drawPlacedEntity. drawReferenceEntity reaches the same call by a shorter path that
 * knows no selection or edit scope. The pass objects carry what successive calls share, such as
 * the style resolver, the brushes, the scratch space and the last answer about reference
 * ancestors.
 */
#include "render/screen/scene/block_component_painter.h"

#include <algorithm>

#include "commands/selection/selection_probe.h"
#include "core/blocks/block_tree.h"
#include "core/polygon/stroke_outline.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "render/screen/scene/internal/placed_entity_kinds.h"
#include "render/screen/scene/scene_colours.h"
#include "render/view/ui_renderer.h"
#include "text/linetypes/block_member_style.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::ui {
namespace {

constexpr float kSelectedComponentWidth = 2.2f;
constexpr float kReferenceMinimumWidth = 1.05f;
// Parent chains are followed at most this far when looking for a reference definition.
constexpr std::uint32_t kMaxReferenceAncestorSteps = 256;

// Whether the instance or one above it places a reference definition; the answer for the last
// instance asked is kept, as components of one instance come in a run.
bool hasReferenceAncestor(BlockComponentPass& pass, std::uint64_t instanceId) {
  // The kept answer holds only while the block tree stays unchanged during the pass.
  if (pass.ancestorKnown && pass.ancestorInstance == instanceId) return pass.ancestorAnswer;
  const BlockTree& tree = pass.document.blocks;
  bool found = false;
  std::uint64_t id = instanceId;
  // The step limit also ends the walk if parent links form a loop; the answer is then false unless
  // a reference was met on the way.
  for (std::uint32_t step = 0; step < kMaxReferenceAncestorSteps && id != 0; ++step) {
    const BlockInstance* instance = tree.findInstance(id);
    if (instance == nullptr) break;
    const BlockDefinition* definition = tree.findDefinition(instance->definitionId);
    // An instance whose definition is missing does not end the walk; its parents are still
    // examined.
    if (definition != nullptr && definition->externalReference != 0) {
      found = true;
      break;
    }
    id = instance->parentInstanceId;
  }
  pass.ancestorInstance = instanceId;
  pass.ancestorKnown = true;
  pass.ancestorAnswer = found;
  return found;
}

bool isThinLineWork(std::uint8_t kind) {
  const auto k = static_cast<EntityKind>(kind);
  return k == EntityKind::kLine || k == EntityKind::kPolyline || k == EntityKind::kCurve ||
         k == EntityKind::kPoint;
}

bool isWidePolyline(const GeometryStore& store, std::uint64_t id) {
  const PathRecord* path = store.pathRecord(id);
  return path != nullptr && polylineHasWidth(path->vertices);
}

}  // namespace

// Fills `look` as it goes, so after a false return its contents are incomplete and must not be
// used. The cheap style and layer tests come before the box and clip tests.
bool componentLook(BlockComponentPass& pass, const ComponentVisit& visit, ComponentLook& look) {
  const Document& document = pass.document;
  if (!document.isInWorkingScope(visit.instanceId)) return false;
  const GeometryStore& store = document.store;
  const EntityStyle* own = store.entityStyle(visit.entityId);
  // Invisibility is read from the entity's own style, before the block's influence on it is worked
  // out.
  if (own == nullptr || (own->flags & kStyleInvisible) != 0) return false;
  look.style = visit.leaf != nullptr
                   ? blockLeafStyle(*own, document.blocks, *visit.leaf, document.layers)
                   : blockMemberStyle(*own, document.blocks, visit.instanceId, document.layers);
  // From here on the flags tested are those of the style worked out for this placement, not the
  // entity's own.
  const EntityStyle* style = &look.style;
  const render::ResolvedStyleEntry& entry =
      pass.styles.resolve(document, *style, document.plotStyleDisplay != 0);
  const LayerRecord* layer = entry.layer;
  // A frozen layer does not hide a component here; it only sets halfBright below.
  if (layer == nullptr || !layer->isOn) return false;
  // This points into the resolver's entry rather than holding a copy, so it is good only as long
  // as that entry.
  look.resolved = &entry.resolved;

  const bool referenceAncestor = hasReferenceAncestor(pass, visit.instanceId);
  look.kind = store.entityKind(visit.entityId);
  // Wide polylines are exempt from the skip below, so they are drawn here even when the composite
  // has been made.
  const bool wide = static_cast<EntityKind>(look.kind) == EntityKind::kPolyline &&
                    isWidePolyline(store, visit.entityId);
  // The block scene's composite has drawn this line work already.
  if (pass.blockSceneComposited && referenceAncestor && !wide && isThinLineWork(look.kind))
    return false;

  look.insideSelected = pass.selection.insideSelectedBlock(visit.entityId, visit.instanceId);
  const bool locked = (style->flags & kStyleNotEditable) != 0 || layer->isLocked ||
                      pass.selection.instanceLocked(visit.instanceId);

  look.world = placedEntityBox(document, visit.entityId, visit.placement);
  // In block edit the peer test is skipped and everything counts as in scope.
  const bool inScope = pass.blockEdit || pass.peers.mayTouch(look.world);
  const bool inPlaceEdit = document.editScopeRoot != 0;
  const bool inEditScope = inPlaceEdit && document.isWithinEditScope(visit.instanceId);
  look.clipStack = pass.clipStacks.cachedClipStack(visit.clipEntries);
  // The world box must be known before these tests, which spare the component all drawing work
  // when it lies wholly outside the planes or clips.
  if (pass.planes != nullptr && !pass.planes->boxMayBeVisible(look.world)) return false;
  if (look.clipStack != nullptr && !look.clipStack->boxMayBeVisible(look.world)) return false;

  look.colouring = {};
  look.colouring.dim70 = referenceAncestor || (style->flags & kStyleXrefMember) != 0;
  look.colouring.halfBright = layer->isFrozen;
  // Selection wins over locking, so a locked component inside a selected block shows the selected
  // colour.
  if (look.insideSelected) {
    look.colouring.stateColour = kSelectedColour;
  } else if (locked) {
    look.colouring.stateColour = kLockedColour;
  }
  // Without an in-place edit only the peer test can dim a component; during one, being outside the
  // edited scope is enough.
  look.colouring.dim30 = !inScope || (inPlaceEdit && !inEditScope);
  look.colour = placedColour(look.resolved->rgb, look.colouring);
  look.width = render::lineWeightPixels(look.resolved->plotLineweightMm, kMinimumStrokeWidth);
  // Raises thin lines only: a width of 1.3 pixels becomes 2.2, while 3.0 stays.
  if (look.insideSelected) look.width = std::max(look.width, kSelectedComponentWidth);
  return true;
}

void drawBlockComponent(BlockComponentPass& pass, const ComponentVisit& visit) {
  ComponentLook look;
  if (!componentLook(pass, visit, look)) return;
  const platform::SolidBrush* brush = pass.brushes.forColour(pass.renderer, look.colour);
  if (brush == nullptr) return;
  const render::ResolvedEntityStyle& resolved = *look.resolved;
  // The stroke is given the addresses of the placement and clip stack, so `visit` and `look` must
  // last until drawPlacedEntity returns.
  SceneStroke stroke{pass.surface,     pass.mapping,         *brush,
                     look.width,       resolved.linetype,    resolved.linetypeScale,
                     &visit.placement, pass.planes,          look.clipStack,
                     pass.scratch,     StrokeVariant::Placed};
  PlacedEntityDraw draw{pass.document, visit.entityId, pass.renderer,
                        stroke,        pass.drawText,  pass.viewBox};
  draw.clipStack = look.clipStack;
  draw.worldBox = look.world;
  // Uses the final width, after any widening for selection, so the culling box suits the stroke
  // that is really drawn.
  draw.cullView = strokeCullingBox(pass.viewBox, pass.mapping.scale(), look.width);
  draw.colour = look.colour;
  draw.colouring = look.colouring;
  // The instance is part of the key because one definition's entity can be placed by several
  // instances, each needing its own.
  draw.hatchKey = leafHatchKey(visit.entityId, visit.instanceId);
  draw.hatchCap = look.insideSelected ? kSelectedComponentHatchCap : kComponentHatchCap;
  draw.instanceBounds = pass.instanceBounds;
  draw.instanceBoundsEmpty = pass.instanceBoundsEmpty;
  draw.fullDetail = look.insideSelected;
  draw.overrideText = visit.overrideText;
  draw.textOptions.allowSmall = look.insideSelected ? 1 : 0;
  draw.textOptions.collectStatistics = 1;
  // Copied only after the shared text options are set, so dimension text takes them over and
  // differs just in alwaysDraw.
  draw.dimensionTextOptions = draw.textOptions;
  draw.dimensionTextOptions.alwaysDraw = 1;
  drawPlacedEntity(draw, look.kind);
}

void drawReferenceEntity(ReferenceEntityPass& pass, const Document& reference,
                         std::uint64_t entityId, const AffineFunction2D& placement,
                         const ClipStack* clipStack, const ClippingPlaneStack* planes) {
  // The entity's own style is resolved directly against the reference's layers, with no block
  // style worked in first.
  const EntityStyle* style = reference.store.entityStyle(entityId);
  if (style == nullptr || (style->flags & kStyleInvisible) != 0) return;
  const render::ResolvedStyleEntry& entry =
      pass.styles.resolve(reference, *style, reference.plotStyleDisplay != 0);
  const LayerRecord* layer = entry.layer;
  // Unlike componentLook, a frozen layer hides the entity completely here.
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  const render::ResolvedEntityStyle& resolved = entry.resolved;
  const bool locked = (style->flags & kStyleNotEditable) != 0 || layer->isLocked;
  PlacedColouring colouring;
  // Reference content is dimmed without exception, and locking is the only state that can change
  // its colour.
  colouring.dim70 = true;
  if (locked) colouring.stateColour = kLockedColour;
  const std::uint32_t colour = placedColour(resolved.rgb, colouring);
  const platform::SolidBrush* brush = pass.brushes.forColour(pass.renderer, colour);
  if (brush == nullptr) return;
  const float width = render::lineWeightPixels(resolved.plotLineweightMm, kReferenceMinimumWidth);
  // An empty clip stack is passed on as null, so the stroke and the draw request both see no
  // clipping.
  const ClipStack* clips =
      clipStack != nullptr && !clipStack->entries.empty() ? clipStack : nullptr;
  SceneStroke stroke{pass.surface,
                     pass.mapping,
                     *brush,
                     width,
                     resolved.linetype,
                     resolved.linetypeScale,
                     &placement,
                     activePlanes(planes),
                     clips,
                     pass.scratch,
                     StrokeVariant::Reference};
  PlacedEntityDraw draw{reference, entityId, pass.renderer, stroke, pass.drawText, pass.viewBox};
  draw.clipStack = clips;
  // The box is not tested against planes or clips here; it only travels with the request.
  draw.worldBox = placedEntityBox(reference, entityId, placement);
  draw.cullView = strokeCullingBox(pass.viewBox, pass.mapping.scale(), width);
  draw.colour = colour;
  draw.colouring = colouring;
  // These settings are what set reference entities apart from block components, for which
  // drawBlockComponent leaves the same fields at their defaults.
  draw.onePointCross = false;
  draw.batchedCentreLines = false;
  draw.pattern = PlacedPattern::Regenerated;
  draw.textWraps = false;
  draw.textWidthFromPlacement = false;
  draw.textOptions.budgeted = 1;
  draw.textOptions.collectStatistics = 1;
  // As for components, the copy must follow the shared settings, so that dimension text is
  // budgeted and counted too.
  draw.dimensionTextOptions = draw.textOptions;
  draw.dimensionTextOptions.alwaysDraw = 1;
  drawPlacedEntity(draw, reference.store.entityKind(entityId));
}

}  // namespace kv::ui
