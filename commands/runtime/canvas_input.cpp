// Canvas input to the running command: a clicked point, a picked entity or block instance, and
// the questions the window asks before it routes a click or a drag.
#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <string_view>

#include "commands/runtime/command_input.h"
#include "commands/runtime/command_name_lists.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/number_text.h"
#include "core/geometry/quantize.h"
#include "document/document.h"

namespace kv {
namespace {

// Commands that gather native entities one pick at a time until the next token.
constexpr std::array<std::string_view, 7> kCollectingCommands = {
    "BLOCK", "JOIN", "BOUNDINGBOX", "PLANARSRF", "HATCH", "HATCHGENERATEBOUNDARY", "EDGESRF"};

// Commands whose imported-leaf pick means the block instance made from the picked object.
constexpr std::array<std::string_view, 3> kPromotingBlockCommands = {"BLOCKEDIT", "XREFEDIT",
                                                                     "EXPLODE"};

// "%.17g,%.17g": 17 significant digits, enough to read back the same double.
std::string pointToken(Vec2 point) {
  return generalNumberText(point.x, 17) + "," + generalNumberText(point.y, 17);
}

// Keeps the order of picking and ignores repeats: picks 7, 9, 7 leave 7, 9.
void appendOnce(std::vector<std::uint64_t>& ids, std::uint64_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

// Turns a click into the text of a typed coordinate and sends it through handleToken, so clicks
// and typing share one path. The caller's point is overwritten with its quantized value, but only
// after the checks have passed.
CommandReply CommandRuntime::acceptPoint(Vec2& point, const std::optional<GridSnapResult>& snap) {
  if (commandActive == 0) return CommandReply::failure("No active command.");
  if (textEntryState() == 1) {
    return CommandReply::failure("Layer rename requires typed text, not a canvas coordinate.");
  }
  if (!fitsCoordinateStep(point)) {
    return CommandReply::failure("Point must be finite and within the CAD coordinate range.");
  }
  point = quantizePoint(point);
  // The snap is held only while handleToken runs, so a later token can't take it for its own.
  currentGridSnap = snap;
  const std::string token = pointToken(point);
  // Remembered so a refused click can take its text off the line again.
  const std::size_t lineLength = currentLine.size();
  if (isLineOrPolylineActive()) noteCommandText(token);
  CommandReply reply = handleToken(token);
  // The smaller length is used because the handler may have shortened the line itself, and
  // resizing upward would pad it with null characters. A line of 5 characters that grew to 12 goes
  // back to 5; one that was cleared stays empty.
  if (!reply.ok) currentLine.resize(std::min(lineLength, currentLine.size()));
  currentGridSnap.reset();
  return reply;
}

// Most commands receive the picked id as a typed number through handleToken. The branches before
// that serve commands that start over with the object as the document's selection, or that gather
// objects without using up a step.
CommandReply CommandRuntime::acceptEntityPick(std::uint64_t id, std::optional<Vec2> pick) {
  if (commandActive == 0) return CommandReply::failure("No active command.");
  Document& drawing = *document;
  if (id == 0 || !drawing.store.containsEntity(id)) {
    return CommandReply::failure("Invalid entity selection.");
  }
  const std::string name = activeName;
  if (name == "LEAKSIM" && step == 0) return handleToken(std::to_string(id));
  if (name == "EXPLODE") {
    drawing.setEntitySelection({id});
    drawing.setInstanceSelection({});
    return startCommand(name);
  }
  if (name == "SUCH") {
    drawing.clearSelection();
    drawing.setEntitySelection({id});
    return startCommand(name);
  }
  // A gathering command stays at its step after each pick, and the document's selection is set to
  // the whole list held so far.
  if (isOneOf(name, kCollectingCommands)) {
    appendOnce(selectedEntityIds, id);
    drawing.setEntitySelection(selectedEntityIds);
    return stepReply(true);
  }
  // The token carries only the id, so the place of the click travels beside it and is cleared
  // afterwards, or the next token would inherit it.
  pickPoint = pick;
  CommandReply reply = handleToken(std::to_string(id));
  pickPoint.reset();
  return reply;
}

// Unlike an entity pick, a block id never goes through handleToken; each branch updates the
// selection or the held ids directly. The running command must accept blocks and the instance must
// exist before anything is changed.
CommandReply CommandRuntime::acceptBlockPick(std::uint64_t id) {
  if (commandActive == 0) return CommandReply::failure("No active command.");
  Document& drawing = *document;
  if (!acceptsBlockPick() || !drawing.blocks.findInstance(id)) {
    return CommandReply::failure("Invalid block selection for active command.");
  }
  const std::string name = activeName;
  // The pick is handed on as a window selection that caught just this instance, under the current
  // selection mode.
  if (name == "STRETCH") {
    BoundsSelection selection;
    selection.instanceIds = {id};
    return acceptSelectionWindow(selection, selectionMode);
  }
  if (name == "LEAKSIM") {
    appendOnce(selectedBlockIds, id);
    drawing.setInstanceSelection(selectedBlockIds);
    return stepReply(true);
  }
  if (name == "SUCH" || name == "BLOCKEDIT" || name == "XREFEDIT" || name == "EXPLODE") {
    drawing.clearSelection();
    drawing.setInstanceSelection({id});
    return startCommand(name);
  }
  // These commands keep running with the new block selected, where the branch above starts its
  // command over.
  if (name == "BLOCKRENAME" || name == "BLOCKBASE") {
    drawing.clearSelection();
    drawing.setInstanceSelection({id});
    return stepReply(true);
  }
  if (name == "XCLIP") {
    if (!drawing.isXrefInstance(id)) {
      return CommandReply::failure("XCLIP: select an external reference (XREF) block.");
    }
    // The held list is replaced, not extended, and the step goes back to 0, so picking another
    // reference begins again with that one alone.
    selectedBlockIds = {id};
    drawing.setInstanceSelection(selectedBlockIds);
    step = 0;
    return stepReply(true);
  }
  appendOnce(selectedBlockIds, id);
  drawing.setInstanceSelection(selectedBlockIds);
  // Having a block moves the command past its first step but never back: step 0 becomes 1, step 3
  // stays 3.
  step = std::max(step, 1);
  return stepReply(true);
}

// An imported leaf has no native id, so it is passed on through the document's semantic selection.
// A usable reference needs a nonzero source id and valid bounds.
CommandReply CommandRuntime::acceptSemanticPick(const DwgSemanticSelectionRef& ref) {
  const bool valid = ref.sourceId != 0 && ref.bounds.isValid();
  Document& drawing = *document;
  if (valid && commandActive != 0 && isOneOf(activeName, kPromotingBlockCommands)) {
    const std::string name = activeName;
    drawing.clearSelection();
    // The promotion is given no reference of its own and works on the document's selection, so the
    // leaf must be selected before the call.
    drawing.selectedSemantic = {ref};
    std::string error;
    try {
      if (!drawing.promoteSelectedSemanticBlock(&error)) {
        return CommandReply::failure(name + ": " + error);
      }
    } catch (const std::exception& thrown) {
      // The geometry store signals exhausted capacity by throwing.
      return CommandReply::failure(name + ": " + thrown.what());
    }
    return startCommand(name);
  }
  if (valid && commandActive != 0 && activeName == "SUCH") {
    drawing.clearSelection();
    drawing.selectedSemantic = {ref};
    return startCommand(activeName);
  }
  if (valid && awaitsLeakSimSource()) {
    // All three ids must agree, since one source entity placed by two INSERT cells is two walls.
    // Bounds and pick point are left out, so clicking the same wall elsewhere adds nothing.
    const auto sameWall = [&](const DwgSemanticSelectionRef& wall) {
      return wall.sourceId == ref.sourceId && wall.leafKey == ref.leafKey &&
             wall.leafId == ref.leafId;
    };
    if (std::none_of(selectedLeaves.begin(), selectedLeaves.end(), sameWall)) {
      selectedLeaves.push_back(ref);
    }
    drawing.selectedSemantic = selectedLeaves;
    return stepReply(true);
  }
  return CommandReply::failure("LEAKSIM: invalid semantic wall selection");
}

bool CommandRuntime::wantsSelection() const {
  if (commandActive == 0) return false;
  const std::string& name = activeName;
  // STRETCH is decided before the text entry test, so its first step takes a selection whatever
  // that state is.
  if (name == "STRETCH") return step == 0;
  if (textEntryState() != 0) return false;
  static constexpr std::array<std::string_view, 5> kOneBlock = {
      "BLOCKEDIT", "XREFEDIT", "BLOCKRENAME", "BLOCKBASE", "EXPLODE"};
  static constexpr std::array<std::string_view, 11> kWhileNothingHeld = {
      "MOVE", "COPY",   "ROTATE",  "SCALE", "MIRROR",    "DELETE",
      "LOCK", "UNLOCK", "ISOLATE", "ARRAY", "ARRAYCURVE"};
  // This group looks at the document's selection, while the next looks at the ids held by the
  // runtime and at its step.
  if (isOneOf(name, kOneBlock)) {
    const Document& drawing = *document;
    return drawing.selectedEntities.empty() && drawing.selectedInstances.empty() &&
           drawing.selectedSemantic.empty();
  }
  if (isOneOf(name, kWhileNothingHeld)) {
    return selectedEntityIds.empty() && selectedBlockIds.empty() && step == 0;
  }
  // Of the collecting commands, BLOCK takes a window at its first step only.
  if (name == "BLOCK") return step == 0;
  return isOneOf(name, kCollectingCommands);
}

// The order of the tests matters: BLOCK is also a collecting command, and only the earlier
// first-step test keeps it from accepting picks at later steps.
bool CommandRuntime::acceptsEntityPick() const {
  if (commandActive == 0) return false;
  const std::string& name = activeName;
  const bool noEntities = selectedEntityIds.empty();
  const bool nothingHeld = noEntities && selectedBlockIds.empty();
  static constexpr std::array<std::string_view, 4> kFirstStepOnly = {"STRETCH", "LEAKSIM", "SUCH",
                                                                     "BLOCK"};
  static constexpr std::array<std::string_view, 9> kOneEntity = {
      "DIM",         "SPLIT",   "DIVIDE",   "LENGTH", "SECTIONMOMENT",
      "SURFPATTERN", "SURFPBR", "SELCOLOR", "ARRAY"};
  static constexpr std::array<std::string_view, 8> kWhileNothingHeld = {
      "LOCK", "UNLOCK", "ISOLATE", "MOVE", "COPY", "ROTATE", "SCALE", "MIRROR"};
  static constexpr std::array<std::string_view, 3> kTwoLines = {"TWEENCURVE", "ANGLE", "DIMANGLE"};
  static constexpr std::array<std::string_view, 3> kFirstTwoSteps = {"TRIM", "EXTEND", "CHAMFER"};
  if (isOneOf(name, kFirstStepOnly)) return step == 0;
  // The entity comes after the reference, so a block from acceptBlockPick must already be held.
  if (name == "XCLIP") return step == 6 && !selectedBlockIds.empty();
  // Only held entities count here, so a held block doesn't stop ARRAY from taking one, as it would
  // stop MOVE in the next group.
  if (isOneOf(name, kOneEntity)) return noEntities;
  if (isOneOf(name, kWhileNothingHeld)) return nothingHeld;
  if (name == "OFFSET") return step == 0 && noEntities;
  if (isOneOf(name, kFirstTwoSteps)) return step == 0 || step == 1;
  if (name == "FILLET") return pendingOption.empty() && (step == 0 || step == 1);
  if (name == "MATCHPROPERTIES") return noEntities || step == 1;
  // Takes the object first, then at step 1 one more pick until pathId is set.
  if (name == "ARRAYCURVE") return nothingHeld || (step == 1 && !pathId);
  if (name == "AREA") return noEntities && points.empty();
  if (isOneOf(name, kTwoLines)) return selectedEntityIds.size() < 2;
  return name == "EXPLODE" || isOneOf(name, kCollectingCommands);
}

}  // namespace kv
