// A selection window drawn on the canvas while a command waits for objects: the checks on what
// it holds, the merge into the document selection and the hand-over to the command.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "commands/runtime/command_name_lists.h"
#include "commands/runtime/command_runtime.h"
#include "commands/selection/apply_selection.h"
#include "document/document.h"

namespace kv {
namespace {

// A window for one of these must come down to a single block, native or imported, which is then
// handed on as a pick.
constexpr std::array<std::string_view, 4> kBlockCommands = {"BLOCKEDIT", "XREFEDIT", "BLOCKRENAME",
                                                            "BLOCKBASE"};
// These refuse blocks twice: in the window itself and again in the merged selection.
constexpr std::array<std::string_view, 8> kNativeOnlyCommands = {
    "BLOCK",   "JOIN", "BOUNDINGBOX", "PLANARSRF", "HATCH", "HATCHGENERATEBOUNDARY",
    "EDGESRF", "ARRAY"};

// The document's three selection lists with their outlines, put back when a window is refused.
struct SavedSelection {
  explicit SavedSelection(const Document& document)
      : entities(document.selectedEntities),
        instances(document.selectedInstances),
        leaves(document.selectedSemantic),
        entityPolygons(document.entitySelectionPolygons),
        instancePolygons(document.instanceSelectionPolygons) {}

  // The setters run first, so the leaves and outlines assigned after them end up as saved,
  // whatever the setters do to those lists.
  void restore(Document& document) const {
    document.setEntitySelection(entities);
    document.setInstanceSelection(instances);
    document.selectedSemantic = leaves;
    document.entitySelectionPolygons = entityPolygons;
    document.instanceSelectionPolygons = instancePolygons;
  }

  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> instances;
  std::vector<DwgSemanticSelectionRef> leaves;
  decltype(Document::entitySelectionPolygons) entityPolygons;
  decltype(Document::instanceSelectionPolygons) instancePolygons;
};

// The refusal of a window's content before anything changes; empty when it may be merged.
std::optional<std::string> refuseContent(const std::string& name, const BoundsSelection& window) {
  const bool blockCommand = isOneOf(name, kBlockCommands);
  const std::size_t entities = window.entityIds.size();
  const std::size_t instances = window.instanceIds.size();
  const std::size_t leaves = window.semanticRefs.size();
  // Imported leaves pass this test for the block commands and EXPLODE alone, which can hand one on
  // through acceptSemanticPick.
  if (leaves != 0 && !blockCommand && name != "EXPLODE") {
    return name + ": imported DWG selection needs explicit promotion; selection not applied.";
  }
  if (isOneOf(name, kNativeOnlyCommands) && instances + leaves != 0) {
    return name + ": window contains BLOCK/INSERT; choose native editable geometry only.";
  }
  // Instances and leaves are added up, so one instance plus one leaf makes 2 and is refused, as is
  // a single block with a line beside it.
  if (blockCommand && (entities != 0 || instances + leaves != 1)) {
    return name + ": select exactly one BLOCK/INSERT in the window.";
  }
  // Several instances alone or several entities alone pass. One leaf passes by itself; two leaves,
  // a leaf with anything else, or instances together with entities are refused.
  if (name == "EXPLODE" && (leaves > 1 || (leaves == 1 && entities + instances != 0) ||
                            (instances != 0 && entities != 0))) {
    return std::string("EXPLODE: select blocks or polylines, not a mixed collection.");
  }
  return std::nullopt;
}

// A mode that is neither add nor remove replaces the selection.
SelectionApplyMode applyMode(std::uint8_t mode) {
  return mode == kSelectionModeAdd      ? SelectionApplyMode::Add
         : mode == kSelectionModeRemove ? SelectionApplyMode::Remove
                                        : SelectionApplyMode::Replace;
}

}  // namespace

// Tests the window's own content, merges it into the document selection, then tests the merged
// result. What passes goes on as a pick, a restart of EXPLODE, a collected list or the word
// CURRENT, depending on the command.
CommandReply CommandRuntime::acceptSelectionWindow(const BoundsSelection& selection,
                                                   std::uint8_t mode) {
  if (!wantsSelection()) {
    return CommandReply::failure("Active command does not accept a selection window at this step.");
  }
  // STRETCH has its own handling and leaves before the content tests and the merge.
  if (activeName == "STRETCH") return acceptStretchWindow(selection, mode);
  Document& drawing = *document;
  // A copy, so the name used in the messages and the restart below stays the same if activeName
  // changes on the way.
  const std::string name = activeName;
  if (std::optional<std::string> refusal = refuseContent(name, selection)) {
    return CommandReply::failure(std::move(*refusal));
  }
  // Must be taken before applySelection, which changes the lists it copies.
  const SavedSelection saved(drawing);
  applySelection(drawing, selection, applyMode(mode));
  // From here the counts describe the merged selection, not the window, so objects selected
  // earlier take part in the tests below.
  const bool hasEntities = !drawing.selectedEntities.empty();
  const std::size_t objects = drawing.selectedInstances.size() + drawing.selectedSemantic.size();
  if (!hasEntities && objects == 0) {
    // Removing the last object is a valid result, not a refusal: the command's own lists are
    // emptied to match and the command goes on waiting.
    if (mode == kSelectionModeRemove) {
      selectedEntityIds.clear();
      selectedBlockIds.clear();
      updatePrompt();
      CommandReply reply;
      reply.changed = true;
      reply.message = "Selection cleared; choose objects or Esc to cancel.";
      return reply;
    }
    saved.restore(drawing);
    return CommandReply::failure("Selection window contains no selectable objects.");
  }
  const auto refuse = [&](std::string message) {
    saved.restore(drawing);
    return CommandReply::failure(std::move(message));
  };
  const bool nativeOnly = isOneOf(name, kNativeOnlyCommands);
  // The window passed this test already, but an add can bring in older objects: two lines added to
  // a selection holding one block give objects = 1 and are refused here.
  if (nativeOnly && objects != 0) {
    return refuse(name + ": only native geometry is supported for this command.");
  }
  if (isOneOf(name, kBlockCommands)) {
    // Adding a second block to one already selected gives objects = 2 and is refused, although the
    // window held just one.
    if (hasEntities || objects != 1) return refuse(name + ": exactly one BLOCK/INSERT required.");
    if (!drawing.selectedSemantic.empty()) {
      // Passes a copy of the reference, so the pick does not depend on an element of a list that
      // it may change.
      return acceptSemanticPick(DwgSemanticSelectionRef(drawing.selectedSemantic.front()));
    }
    // The pick selects the instance itself; BLOCKRENAME and BLOCKBASE take a pick only while
    // no instance is selected, so the window's merge must not stand in its way.
    const std::uint64_t instance = drawing.selectedInstances.front();
    saved.restore(drawing);
    return acceptBlockPick(instance);
  }
  if (name == "EXPLODE") {
    if (!drawing.selectedSemantic.empty()) {
      return acceptSemanticPick(DwgSemanticSelectionRef(drawing.selectedSemantic.front()));
    }
    // Repeats the earlier mixing test on the merged lists: a window of polylines added to a
    // selected block is caught here.
    if (hasEntities && !drawing.selectedInstances.empty()) {
      return refuse("EXPLODE: blocks and polylines must be selected separately.");
    }
    // Starts the command afresh with the merged selection already standing in the document.
    return startCommand(name);
  }
  // These commands gather objects and wait for Enter, so the merged entities are copied into the
  // command's list without executing anything. ARRAY is left out and goes on to CURRENT below.
  if (nativeOnly && name != "ARRAY") {
    selectedEntityIds = drawing.selectedEntities;
    updatePrompt();
    CommandReply reply;
    reply.changed = true;
    reply.message = name + ": " + std::to_string(selectedEntityIds.size()) +
                    " object(s) collected. Press Enter to continue.";
    return reply;
  }
  if (!drawing.selectedSemantic.empty()) {
    return refuse(name +
                  ": semantic DWG object selection is not yet supported in this window "
                  "workflow.");
  }
  // CURRENT is the word by which collectSelectionToken takes over the document's selection, so a
  // window continues as if the user had typed it.
  return execute("CURRENT");
}

}  // namespace kv
