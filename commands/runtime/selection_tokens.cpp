// Objects a running command collects from typed words, and whether it takes block instances.
#include <array>
#include <string_view>

#include "commands/runtime/command_input.h"
#include "commands/runtime/command_name_lists.h"
#include "commands/runtime/command_runtime.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {

// The answer can change while a command runs, since for many names it depends on the step, on what
// the command already holds or on the document's selection.
bool CommandRuntime::acceptsBlockPick() const {
  static constexpr std::array<std::string_view, 3> kFirstStepOnly = {"STRETCH", "LEAKSIM", "SUCH"};
  static constexpr std::array<std::string_view, 7> kAlways = {
      "BLOCKEDIT", "XREFEDIT", "EXPLODE", "LOCK", "UNLOCK", "ISOLATE", "DELETE"};
  static constexpr std::array<std::string_view, 6> kWhileNothingHeld = {
      "MOVE", "COPY", "ROTATE", "SCALE", "MIRROR", "ARRAYCURVE"};
  const std::string& name = activeName;
  if (isOneOf(name, kFirstStepOnly)) return step == 0;
  if (isOneOf(name, kAlways)) return true;
  // Judged by the document's selection, not the command's own lists: an instance selected there
  // already closes the pick, and so does an open block edit.
  if (name == "BLOCKRENAME" || name == "BLOCKBASE") {
    return document->activeBlockEditInstance() == 0 && document->selectedInstances.empty();
  }
  if (isOneOf(name, kWhileNothingHeld)) {
    return selectedEntityIds.empty() && selectedBlockIds.empty() && step == 0;
  }
  if (name == "XCLIP") return selectedBlockIds.empty();
  return false;
}

bool CommandRuntime::collectSelectionToken(const std::string& token) {
  // Read once, before anything is collected. For MOVE and its like acceptsBlockPick turns false as
  // soon as selectedEntityIds fills, so asking again further down would leave the blocks out of
  // ALL.
  const bool takesInstances = acceptsBlockPick();
  // Entities already held satisfy the step without the token being read.
  if (!selectedEntityIds.empty() || (!selectedBlockIds.empty() && takesInstances)) return true;
  Document& drawing = *document;
  const std::string word = asciiUpperCopy(token);
  if (word == "ALL") {
    // During a block edit ALL means the edited definition's entities and the edited instance's
    // children; otherwise it means the selectable entities and the selectable instances without a
    // parent.
    if (const std::uint64_t edited = drawing.activeBlockEditInstance(); edited != 0) {
      const BlockInstance* instance = drawing.blocks.findInstance(edited);
      const BlockDefinition* definition =
          instance ? drawing.blocks.findDefinition(instance->definitionId) : nullptr;
      if (definition) {
        for (const BlockComponent& component : definition->components) {
          // Components of another kind, and those whose entity is gone from the store, are passed
          // over.
          if (component.kind == kBlockComponentEntity &&
              drawing.store.containsEntity(component.entityId)) {
            selectedEntityIds.push_back(component.entityId);
          }
        }
      }
      if (takesInstances) selectedBlockIds = drawing.blocks.childInstances(edited);
    } else {
      for (const std::uint64_t id : drawing.store.entityIds()) {
        if (drawing.isEntitySelectable(id)) selectedEntityIds.push_back(id);
      }
      if (takesInstances) {
        for (const std::uint64_t id : drawing.blocks.childInstances(0)) {
          if (drawing.isInstanceSelectable(id)) selectedBlockIds.push_back(id);
        }
      }
    }
    // Makes the document's selection match what the command now holds. The instance selection
    // stays as it was when the command takes no instances.
    drawing.setEntitySelection(selectedEntityIds);
    if (takesInstances) drawing.setInstanceSelection(selectedBlockIds);
    return !selectedEntityIds.empty() || !selectedBlockIds.empty();
  }
  // Here the copy runs the other way, from the document to the command, so nothing is written
  // back. An empty selection returns false.
  if (word.empty() || word == "CURRENT") {
    selectedEntityIds = drawing.selectedEntities;
    if (takesInstances) selectedBlockIds = drawing.selectedInstances;
    return !selectedEntityIds.empty() || !selectedBlockIds.empty();
  }
  // A word that is no id and an id the store does not hold both return false, with nothing
  // collected.
  const std::optional<std::uint64_t> id = parseEntityId(token);
  if (!id || !drawing.store.containsEntity(*id)) return false;
  selectedEntityIds.push_back(*id);
  drawing.setEntitySelection(selectedEntityIds);
  return true;
}

}  // namespace kv
