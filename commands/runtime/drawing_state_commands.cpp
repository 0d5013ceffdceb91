// Immediate commands that change the drawing's state rather than its geometry: layers, the
// plot-style display, selections, isolation and locks, plus FU, PURGE, DELETE and
// MATCHPROPERTIES on a selection.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "commands/runtime/immediate_commands.h"
#include "commands/runtime/layer_lookup.h"
#include "commands/runtime/number_text.h"
#include "commands/runtime/xref_clip.h"
#include "core/geometry/quantize.h"
#include "core/store/entity_records.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Serves both as the content of the placed text and as the reply message of FU.
constexpr const char* kFuText = "Autocad is Manual cad";
constexpr double kFuWidthFactor = 1.2;

// The store gives the kind as a byte, so the enumerator is cast before the comparison.
bool isKind(const Document& drawing, std::uint64_t id, EntityKind kind) {
  return drawing.store.entityKind(id) == static_cast<std::uint8_t>(kind);
}

// Makes a new layer current, creating it if no layer has the chosen name yet. One test covers both
// a layer that could not be made and a failed switch, and the id is read only when it exists.
Reply layerAdd(CommandRuntime& r) {
  Document& drawing = *r.document;
  const std::string name = nextNewLayerName(drawing);
  std::optional<std::uint32_t> id = drawing.layers.findIdByName(name);
  if (!id) id = drawing.layers.ensureLayer(name);
  if (!id || !drawing.layers.setCurrentLayer(*id)) return Reply::failure("LAYERADD failed.");
  return r.finishCommand("Layer added/current: " + name + " (#" + std::to_string(*id) + ")", true);
}

// Works on a copy of the current layer's record, so its id and name are still at hand after the
// deletion for the message and for the way back.
Reply layerDelete(CommandRuntime& r) {
  Document& drawing = *r.document;
  const LayerRecord current = drawing.layers.currentLayer();
  if (current.id == 0) return Reply::failure("Layer 0 cannot be deleted.");
  if (drawing.isLayerInUse(current.id)) return Reply::failure("Current layer is not empty.");
  // Layer 0 becomes current first, so the current layer is never the one being deleted. If the
  // deletion fails, the former layer is made current again.
  if (!drawing.layers.setCurrentLayer(0)) return Reply::failure("LAYERDELETE failed.");
  if (!drawing.layers.deleteLayer(current.id)) {
    drawing.layers.setCurrentLayer(current.id);
    return Reply::failure("LAYERDELETE failed.");
  }
  return r.finishCommand("Layer deleted: " + current.name + "; current layer = 0", true);
}

Reply fu(CommandRuntime& r) {
  Document& drawing = *r.document;
  // The cursor point is empty until a front end sets one, and setCursorPoint stores it unchecked,
  // so NaN and infinity are turned away before the rounding.
  if (!r.cursorPoint || !std::isfinite(r.cursorPoint->x) || !std::isfinite(r.cursorPoint->y)) {
    return Reply::failure("FU requires the mouse pointer to be over the canvas.");
  }
  // The stored cursor point is not rounded, so it is brought to the coordinate step here.
  Vec2 position{quantizeCoordinate(r.cursorPoint->x), quantizeCoordinate(r.cursorPoint->y)};
  // The drawing keeps its text rotation in degrees while the store is given radians: 90 becomes
  // about 1.5708.
  const std::uint64_t id = drawing.store.addText(
      position, kFuText, drawing.textHeight, drawing.textRotation * std::numbers::pi / 180.0,
      drawing.defaultEntityStyle(), drawing.textFont, 0, 0.0, kFuWidthFactor);
  drawing.clearSelection();
  drawing.setEntitySelection({id});
  return r.finishCommand(kFuText, true);
}

Reply plotStyleDisplay(CommandRuntime& r, const std::string& name) {
  Document& drawing = *r.document;
  if (name == "CTBON") {
    drawing.plotStyleDisplay = 1;
    return r.finishCommand(
        "CTB ON: display/plot color and lineweight are resolved from the active plot style.", true);
  }
  if (name == "CTBOFF") {
    drawing.plotStyleDisplay = 0;
    return r.finishCommand(
        "CTB OFF: geometry is displayed/exported as hairline using object colors.", true);
  }
  // Reached for CTBTOGGLE. Any nonzero state counts as on and becomes 0, and 0 becomes 1.
  drawing.plotStyleDisplay = drawing.plotStyleDisplay != 0 ? 0 : 1;
  return r.finishCommand(drawing.plotStyleDisplay != 0 ? "CTB ON" : "CTB OFF", true);
}

// The selectable entities of the given kinds, in id order.
std::vector<std::uint64_t> selectableOfKinds(Document& drawing,
                                             std::initializer_list<EntityKind> kinds) {
  std::vector<std::uint64_t> ids;
  for (const std::uint64_t id : drawing.store.entityIds()) {
    const auto kind = static_cast<EntityKind>(drawing.store.entityKind(id));
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end() &&
        drawing.isEntitySelectable(id)) {
      ids.push_back(id);
    }
  }
  return ids;
}

// A surface counts when its material is of the pattern kind or carries pattern lines or segments.
// One without a stored hatch does not count, and its missing material is never read.
bool isPatternHatchSurface(const Document& drawing, std::uint64_t id) {
  if (!isKind(drawing, id, EntityKind::kSurface)) return false;
  const std::optional<SurfaceMaterial> material = drawing.store.findSurfaceHatch(id);
  return material && (material->kind == kMaterialPatternHatch || !material->patternLines.empty() ||
                      !material->segments.empty());
}

// Replaces the entity selection with the matching selectable entities. SELCRV and SELSRF return
// early with a plain count, while SELTXT, SELDIM and SELHATCH share the ending that clears the
// selection first and puts the command name before the count.
Reply selectByKind(CommandRuntime& r, const std::string& name) {
  Document& drawing = *r.document;
  std::vector<std::uint64_t> ids;
  if (name == "SELCRV") {
    ids =
        selectableOfKinds(drawing, {EntityKind::kLine, EntityKind::kPolyline, EntityKind::kCurve});
    drawing.setEntitySelection(ids);
    return r.finishCommand(selectionCountText(ids), true);
  }
  if (name == "SELSRF") {
    ids = selectableOfKinds(drawing, {EntityKind::kSurface});
    drawing.setEntitySelection(ids);
    return r.finishCommand(selectionCountText(ids), false);
  }
  if (name == "SELTXT") {
    ids = selectableOfKinds(drawing, {EntityKind::kText});
  } else if (name == "SELDIM") {
    ids = selectableOfKinds(drawing, {EntityKind::kDimension});
  } else {
    // SELHATCH looks at each entity in turn, because a pattern hatch is a surface and its kind
    // alone does not tell it from a plain one.
    for (const std::uint64_t id : drawing.store.entityIds()) {
      if (!drawing.isEntitySelectable(id)) continue;
      if (isKind(drawing, id, EntityKind::kLegacyHatch) || isPatternHatchSurface(drawing, id)) {
        ids.push_back(id);
      }
    }
  }
  drawing.clearSelection();
  drawing.setEntitySelection(ids);
  return r.finishCommand(name + ": " + selectionCountText(ids), true);
}

Reply unisolate(CommandRuntime& r) {
  Document& drawing = *r.document;
  // Counted before the lists are cleared: 3 entities and 2 instances are reported as 5.
  const std::size_t count = drawing.isolatedEntities.size() + drawing.isolatedInstances.size();
  drawing.isolationActive = 0;
  drawing.isolatedEntities.clear();
  drawing.isolatedInstances.clear();
  return r.finishCommand(
      "UNISOLATE restored drawing visibility (" + std::to_string(count) + " isolated object(s)).",
      true);
}

// Walks copies of the selected ids, so the loops do not depend on the selection staying unchanged
// during the erasing. An entity that is not editable is passed over, and the number reported
// covers successful removals alone.
Reply deleteSelection(CommandRuntime& r) {
  Document& drawing = *r.document;
  const std::vector<std::uint64_t> entities = drawing.selectedEntities;
  const std::vector<std::uint64_t> instances = drawing.selectedInstances;
  const bool inBlockEdit = drawing.activeBlockEditInstance() != 0;
  std::size_t removed = 0;
  for (const std::uint64_t id : entities) {
    if (!drawing.isEntityEditable(id)) continue;
    // During a block edit the entity also has to be unlinked from the block, which a plain erase
    // in the store would not do.
    const bool erased = inBlockEdit ? drawing.eraseInBlockEdit(id) : drawing.store.eraseEntity(id);
    if (erased) ++removed;
  }
  for (const std::uint64_t id : instances) {
    if (drawing.blocks.removeInstance(id)) ++removed;
  }
  // Leaves no removed id behind in the selection.
  drawing.clearSelection();
  return r.finishCommand("DELETE removed " + std::to_string(removed) + " logical object(s).", true);
}

// The first selected entity is the source and the rest are targets, so the selection order
// matters. With 4 selected and one target not editable, up to 2 objects are reported. The caller
// makes sure that at least two are selected.
Reply matchSelection(CommandRuntime& r) {
  Document& drawing = *r.document;
  const std::vector<std::uint64_t> entities = drawing.selectedEntities;
  std::size_t count = 0;
  for (std::size_t i = 1; i < entities.size(); ++i) {
    if (drawing.isEntityEditable(entities[i]) &&
        drawing.matchProperties(entities.front(), entities[i])) {
      ++count;
    }
  }
  return r.finishCommand("MATCHPROPERTIES applied to " + std::to_string(count) + " object(s).",
                         true);
}

}  // namespace

// Works on the ids held in the runtime's scratch, which must be filled before the call, and first
// makes the drawing's selection equal to them. Any name other than ISOLATE and LOCK unlocks.
Reply lockOrIsolateHeld(CommandRuntime& r, const std::string& name) {
  Document& drawing = *r.document;
  drawing.setEntitySelection(r.selectedEntityIds);
  drawing.setInstanceSelection(r.selectedBlockIds);
  if (name == "ISOLATE") {
    // Assigned, not added, so a second ISOLATE replaces the earlier set.
    drawing.isolatedEntities = r.selectedEntityIds;
    drawing.isolatedInstances = r.selectedBlockIds;
    drawing.isolationActive = 1;
    // Taken before finishCommand, because finishing drops the scratch lists.
    const std::size_t count = r.selectedEntityIds.size() + r.selectedBlockIds.size();
    return r.finishCommand("ISOLATE: showing " + std::to_string(count) + " logical object(s).",
                           true);
  }
  const bool lock = name == "LOCK";
  const std::size_t count = drawing.setLocked(r.selectedEntityIds, r.selectedBlockIds, lock);
  return r.finishCommand(name + ": " + std::to_string(count) + " logical object(s) " +
                             (lock ? "locked." : "unlocked."),
                         true);
}

// Runs the command if it can finish at once. An empty result means that the name is not handled
// here or that the selection does not suffice, and the caller then carries on with the start.
ImmediateReply runDrawingStateCommand(CommandRuntime& r, const std::string& name) {
  Document& drawing = *r.document;
  const bool entitiesSelected = !drawing.selectedEntities.empty();
  // Selected imported leaves are not counted, so a selection made of them alone is treated as
  // empty here.
  const bool anythingSelected = entitiesSelected || !drawing.selectedInstances.empty();
  if (name == "FU") return fu(r);
  if (name == "CTBON" || name == "CTBOFF" || name == "CTBTOGGLE") return plotStyleDisplay(r, name);
  if (name == "LAYERADD") return layerAdd(r);
  if (name == "LAYERDELETE") return layerDelete(r);
  if (name == "PURGE") {
    const std::uint64_t count = drawing.store.purge();
    return r.finishCommand("PURGE removed " + std::to_string(count) + " dead record(s).", true);
  }
  if (name == "SELXREF") {
    const std::size_t count = drawing.selectXrefInstances();
    return r.finishCommand("SELXREF: " + std::to_string(count) + " XREF placement(s) selected",
                           true);
  }
  if (name == "SELCRV" || name == "SELTXT" || name == "SELDIM" || name == "SELHATCH" ||
      name == "SELSRF") {
    return selectByKind(r, name);
  }
  if (name == "UNISOLATE") return unisolate(r);
  // With nothing selected this falls through to the empty result, so the command can still go on
  // to ask for its objects.
  if ((name == "LOCK" || name == "UNLOCK" || name == "ISOLATE") && anythingSelected) {
    // lockOrIsolateHeld reads the scratch and not the drawing's selection, so the ids are copied
    // over first.
    r.selectedEntityIds = drawing.selectedEntities;
    r.selectedBlockIds = drawing.selectedInstances;
    return lockOrIsolateHeld(r, name);
  }
  if (name == "DELETE" && anythingSelected) return deleteSelection(r);
  // A single selected entity is left for applySelectionPreload, which takes it as the source and
  // moves on to the targets.
  if (name == "MATCHPROPERTIES" && drawing.selectedEntities.size() >= 2) return matchSelection(r);
  return std::nullopt;
}

}  // namespace kv
