// A click on the canvas for the running command: a LISP program parked on a point request is
// served first; otherwise the command gets the object under the cursor (a block instance, an
// imported leaf or an entity, as it takes them) or the snapped point.
#include <algorithm>
#include <array>
#include <string_view>

#include "app/app_window.h"
#include "commands/runtime/command_name_lists.h"
#include "commands/selection/entity_pick.h"
#include "commands/selection/pick.h"
#include "render/screen/pick_aperture.h"

namespace kv::ui {
namespace {

// Commands that take a block instance and nothing else.
constexpr std::array<std::string_view, 4> kBlockOnlyCommands = {"BLOCKEDIT", "XREFEDIT",
                                                                "BLOCKRENAME", "BLOCKBASE"};
// Commands for which an imported leaf stands for the block instance made from it.
constexpr std::array<std::string_view, 4> kLeafPickCommands = {"BLOCKEDIT", "XREFEDIT", "EXPLODE",
                                                               "SUCH"};

}  // namespace

// Turns the on-screen aperture into drawing units: an aperture of 10 at a view scale of 2 gives 5.
// The lower limit on the scale avoids dividing by zero or a tiny value.
double AppWindow::canvasPickTolerance() const {
  const platform::CanvasRect pane = activePaneRect();
  return pickApertureSize(pane.width(), pane.height()).size / std::max(viewScale, kMinViewScale);
}

// Each branch that finds a target replies and returns, so the order of the tests is the order of
// priority: LISP, SELCOLOR, the leak source, XCLIP, then the general rules.
void AppWindow::handleCanvasPick(float x, float y) {
  ResolvedPoint resolved = resolveCursorPoint(x, y);
  Vec2& point = resolved.point;
  // Stored before the LISP check, so the last pick point is kept even when a LISP program consumes
  // the click.
  pointerInput.lastPickPoint = point;
  if (answerLispCanvasPick(point)) return;

  const double tolerance = canvasPickTolerance();
  const std::string name = runtime.activeCommandName();
  const auto reply = [&](const CommandReply& commandReply) { applyCommandReply(commandReply); };
  const auto status = [&](const char* text) {
    statusText = text;
    invalidate();
  };

  if (name == "SELCOLOR") {
    // The colour of an imported leaf is taken through the selection it leaves behind.
    if (const std::optional<DwgSemanticSelectionRef> leaf =
            nearestSemanticSelectable(document, point, tolerance, false)) {
      BoundsSelection only;
      only.semanticRefs.push_back(*leaf);
      applySelection(document, only, SelectionApplyMode::Replace);
      // The selection must be replaced first, because CURRENT works from the selection and not
      // from the picked point.
      return reply(runtime.execute("CURRENT"));
    }
    // Reached only when no leaf lies within tolerance, so a leaf wins over a native entity here.
    if (const std::optional<std::uint64_t> id = nearestCanvasEntity(document, point, tolerance))
      return reply(runtime.acceptEntityPick(*id, point));
    return status("No reference object at cursor");
  }

  // The leak source may be a leaf, a block instance or an entity, tried with leaves first. A miss
  // only sets the status line, so the command keeps waiting.
  if (runtime.awaitsLeakSimSource()) {
    if (const std::optional<DwgSemanticSelectionRef> leaf =
            nearestSemanticSelectable(document, point, tolerance, false))
      return reply(runtime.acceptSemanticPick(*leaf));
    if (const std::optional<PickHit> hit = pickNearest(document, point, tolerance, false)) {
      return reply(hit->isInstance() ? runtime.acceptBlockPick(hit->instanceId)
                                     : runtime.acceptEntityPick(hit->entityId));
    }
    return status("LEAKSIM: select wall geometry or press Enter for all");
  }

  const bool takesBlocks = runtime.acceptsBlockPick();
  const bool takesEntity = runtime.acceptsEntityPick();

  // XCLIP is served by what its current step accepts: a block, then an entity, otherwise a point.
  // A miss in the first two steps asks again and never falls through to a point.
  if (name == "XCLIP") {
    if (takesBlocks) {
      const std::optional<PickHit> hit = pickNearest(document, point, tolerance, false);
      if (hit && hit->isInstance()) return reply(runtime.acceptBlockPick(hit->instanceId));
      return status("Select an XREF block");
    }
    if (takesEntity) {
      if (const std::uint64_t id = nearestPickableEntity(document, point, tolerance))
        return reply(runtime.acceptEntityPick(id, point));
      return status("Select a closed polyline");
    }
    return reply(runtime.acceptPoint(point, resolved.gridSnap));
  }

  // A command that wants no object gets the snapped point, along with whether the grid supplied
  // it.
  if (!takesBlocks && !takesEntity) return reply(runtime.acceptPoint(point, resolved.gridSnap));

  const bool blockOnly = isOneOf(name, kBlockOnlyCommands);
  if (takesBlocks) {
    // Only an instance is accepted in this first query. A plain entity found here is passed over,
    // so that an imported leaf can still be tried before it.
    const std::optional<PickHit> hit = pickNearest(document, point, tolerance, true);
    if (hit && hit->isInstance()) return reply(runtime.acceptBlockPick(hit->instanceId));
  }
  // Leaves exist only in a drawing with a semantic store, and only the listed commands take one at
  // this stage.
  if (isOneOf(name, kLeafPickCommands) && document.semanticStore) {
    if (const std::optional<DwgSemanticSelectionRef> leaf =
            nearestSemanticSelectable(document, point, tolerance, false))
      return reply(runtime.acceptSemanticPick(*leaf));
  }
  if (takesBlocks) {
    // The second block query runs after the leaf test, with a different last argument, and this
    // time an entity hit counts too.
    const std::optional<PickHit> hit = pickNearest(document, point, tolerance, false);
    if (hit && hit->isInstance()) return reply(runtime.acceptBlockPick(hit->instanceId));
    // Must come before the entity reply, or a block-only command would be handed a plain entity.
    if (blockOnly) return status("Select a BLOCK/INSERT");
    if (hit) return reply(runtime.acceptEntityPick(hit->entityId));
    return status("No object at cursor");
  }
  // An id of 0 means no entity is near enough. Only commands that take entities but not blocks get
  // this far.
  if (const std::uint64_t id = nearestPickableEntity(document, point, tolerance))
    return reply(runtime.acceptEntityPick(id, point));
  // For AREA a click on empty space is a point rather than a miss, so the same prompt serves both
  // picking an object and placing points.
  if (name == "AREA") return reply(runtime.acceptPoint(point, resolved.gridSnap));
  status("No selectable entity at cursor");
}

}  // namespace kv::ui
