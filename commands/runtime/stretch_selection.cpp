// STRETCH's objects: windows and picks merged into the document selection at the first step.
#include <string>

#include "commands/runtime/command_runtime.h"
#include "commands/selection/apply_selection.h"
#include "document/document.h"

namespace kv {

CommandReply CommandRuntime::acceptStretchWindow(const BoundsSelection& selection,
                                                 std::uint8_t mode) {
  // Refused before anything is merged, so the selection stays as it was.
  if (!selection.semanticRefs.empty()) {
    return CommandReply::failure(
        "STRETCH: reopen the DWG edit graph before selecting its lazy objects.");
  }
  Document& drawing = *document;
  BoundsSelection kept;
  kept.polygon = selection.polygon;
  // Locked, frozen or unselectable objects are left out without a message; the count in the reply
  // shows what was taken.
  for (const std::uint64_t id : selection.entityIds) {
    if (drawing.isEntityEditable(id)) kept.entityIds.push_back(id);
  }
  for (const std::uint64_t id : selection.instanceIds) {
    if (!drawing.blocks.isInstanceLocked(id) && drawing.isInstanceSelectable(id)) {
      kept.instanceIds.push_back(id);
    }
  }
  // Mode 0 means no mode of its own, so the one last set by Add or Remove applies.
  const std::uint8_t merged = mode == 0 ? selectionMode : mode;
  applySelection(
      drawing, kept,
      merged == kSelectionModeRemove ? SelectionApplyMode::Remove : SelectionApplyMode::Add);
  // The command's lists are copied back from the document after the merge, so they also hold what
  // earlier windows and picks selected.
  selectedEntityIds = drawing.selectedEntities;
  selectedBlockIds = drawing.selectedInstances;
  updatePrompt();
  CommandReply reply;
  reply.changed = true;
  reply.message = "STRETCH: " + std::to_string(selectedEntityIds.size() + selectedBlockIds.size()) +
                  " selected. Press Enter when done.";
  return reply;
}

CommandReply CommandRuntime::applyStretchSelection(BoundsSelection selection) {
  // Selections are taken as step 0, whatever prompt they came from. On failure the old step
  // returns, so a refused polygon goes back to step -3.
  const std::int32_t keptStep = step;
  step = 0;
  CommandReply reply = acceptSelectionWindow(selection, selectionMode);
  if (!reply.ok) step = keptStep;
  return reply;
}

}  // namespace kv
