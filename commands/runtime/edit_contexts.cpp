// BLOCKEDIT, XREFEDIT, XRCLOSE, XCLIP, BCLOSE and EXG: opening and closing the block and
// reference edit contexts, and the fine grid of EXG inside a block.
#include <algorithm>
#include <string>

#include "commands/runtime/command_runtime.h"
#include "commands/runtime/edit_contexts.h"
#include "commands/runtime/immediate_commands.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// The reply text of EXG spells this value out by hand, so a change here needs the same change in
// precisionToggle.
constexpr double kBlockPrecisionSpacing = 0.0001;
constexpr double kMinRestoredSpacing = 1.0;
constexpr double kMaxRestoredSpacing = 1e9;

// The prompt of a command that waits for its pick; it stays running.
Reply waitForPick(CommandRuntime& r) {
  return r.stepReply(false);
}

// Only an enabled clip whose polygon has three or more points is mentioned; a missing boundary,
// another state or a two-point polygon gives an empty suffix.
std::string clipSuffix(const Document& drawing, std::uint64_t instanceId) {
  const XclipBoundary* clip = drawing.blocks.instanceClip(instanceId);
  const bool persistent = clip && clip->state == kXclipEnabled && clip->polygon.size() >= 3;
  return persistent ? " with persistent XCLIP" : "";
}

// Overwrites editScopeRoot without looking at it, so both callers first make sure that no
// reference edit and no block edit is open.
Reply openXrefEdit(CommandRuntime& r, std::uint64_t instanceId, const char* message) {
  Document& drawing = *r.document;
  drawing.editScopeRoot = instanceId;
  drawing.clearSelection();
  return r.finishCommand(message + std::to_string(instanceId) + clipSuffix(drawing, instanceId),
                         true);
}

// An empty selection waits for a pick before any context is checked, whereas xrefEdit refuses an
// open context first. A lone external reference is handed on to XREFEDIT; other instances go onto
// the block edit stack.
Reply blockEdit(CommandRuntime& r) {
  if (ImmediateReply refusal = promoteImportedBlockFor(r, "BLOCKEDIT")) return *refusal;
  Document& drawing = *r.document;
  const std::vector<std::uint64_t>& selected = drawing.selectedInstances;
  if (selected.empty()) return waitForPick(r);
  if (selected.size() > 1) {
    return Reply::failure("BLOCKEDIT requires exactly one selected block instance.");
  }
  // Taken as a copy because selected refers to the drawing's own list, which is cleared before the
  // id is last used.
  const std::uint64_t id = selected.front();
  if (!drawing.blocks.findInstance(id)) return Reply::failure("BLOCKEDIT target no longer exists.");
  const std::uint64_t edited = drawing.activeBlockEditInstance();
  // A reference edit is one id in editScopeRoot and not a level on the stack, so it can start
  // neither inside a block edit nor on top of another reference edit.
  if (drawing.isXrefInstance(id)) {
    if (edited != 0) return Reply::failure("BLOCKEDIT/XREFEDIT is unavailable inside BLOCKEDIT.");
    if (drawing.editScopeRoot != 0) {
      return Reply::failure("Another XREFEDIT context is already active; use XRCLOSE first.");
    }
    r.currentLine = "XREFEDIT";
    return openXrefEdit(r, id, "BLOCKEDIT routed to XREFEDIT for XREF #");
  }
  // With no block open (edited is 0) there is nothing to be nested in, so the ancestry check
  // applies only from the second level on.
  if (edited != 0 && !drawing.isInstanceOrAncestor(id, edited)) {
    return Reply::failure("BLOCKEDIT target must be inside the current block edit context.");
  }
  drawing.blockEditStack.push_back(id);
  drawing.clearSelection();
  return r.finishCommand("BLOCKEDIT entered block #" + std::to_string(id), true);
}

Reply xrefEdit(CommandRuntime& r) {
  if (ImmediateReply refusal = promoteImportedBlockFor(r, "XREFEDIT")) return *refusal;
  Document& drawing = *r.document;
  if (drawing.activeBlockEditInstance() != 0) {
    return Reply::failure("XREFEDIT is unavailable inside BLOCKEDIT.");
  }
  if (drawing.editScopeRoot != 0) {
    return Reply::failure("XREFEDIT is already active; use XRCLOSE first.");
  }
  const std::vector<std::uint64_t>& selected = drawing.selectedInstances;
  if (selected.empty()) return waitForPick(r);
  if (selected.size() > 1) {
    return Reply::failure("XREFEDIT requires exactly one selected XREF block instance.");
  }
  if (!drawing.isXrefInstance(selected.front())) {
    return Reply::failure("XREFEDIT target is not an external-reference block.");
  }
  return openXrefEdit(r, selected.front(), "XREFEDIT entered XREF #");
}

// Id 0 stands for no open context, so the id is read before the field is reset; the closing
// message still needs it.
Reply xrefClose(CommandRuntime& r) {
  Document& drawing = *r.document;
  const std::uint64_t id = drawing.editScopeRoot;
  if (id == 0) return Reply::failure("XRCLOSE: no active XREF edit context.");
  drawing.editScopeRoot = 0;
  drawing.clearSelection();
  return r.finishCommand("XRCLOSE left XREF #" + std::to_string(id), true);
}

// An open reference edit decides the target and the selection is then ignored. Outside one,
// exactly one selected external reference is needed, and an empty selection waits for a pick.
Reply xclip(CommandRuntime& r) {
  if (ImmediateReply refusal = promoteImportedBlockFor(r, "XCLIP")) return *refusal;
  Document& drawing = *r.document;
  std::uint64_t id = drawing.editScopeRoot;
  if (id == 0) {
    const std::vector<std::uint64_t>& selected = drawing.selectedInstances;
    if (selected.size() > 1) return Reply::failure("XCLIP: select one XREF instance.");
    if (selected.empty()) return waitForPick(r);
    id = selected.front();
    if (!drawing.isXrefInstance(id)) {
      return Reply::failure("XCLIP: selected object is not an external-reference block.");
    }
  }
  // Both ways of finding the target end here: the id is held by the command, which stays running
  // for its next step.
  r.selectedBlockIds = {id};
  return waitForPick(r);
}

// Leaves one level per call, innermost first: with blocks 5 and 9 on the stack, BCLOSE leaves 9
// and block 5 is still being edited.
Reply blockClose(CommandRuntime& r) {
  Document& drawing = *r.document;
  if (drawing.blockEditStack.empty())
    return Reply::failure("BCLOSE: no active block edit context.");
  const std::uint64_t id = drawing.blockEditStack.back();
  drawing.blockEditStack.pop_back();
  // Precision is one state for the whole stack, so it survives closing an inner block and ends
  // with the outermost. When it is already off the call returns false and changes nothing.
  if (drawing.blockEditStack.empty()) leaveBlockPrecision(drawing);
  drawing.clearSelection();
  return r.finishCommand("BCLOSE left block #" + std::to_string(id), true);
}

Reply precisionToggle(CommandRuntime& r) {
  Document& drawing = *r.document;
  if (drawing.activeBlockEditInstance() == 0) {
    return Reply::failure("EXG is available only inside BLOCKEDIT block context.");
  }
  if (drawing.blockEditPrecision != 0) {
    leaveBlockPrecision(drawing);
    return r.finishCommand("EXG OFF: previous grid/snap state restored", true);
  }
  if (!enterBlockPrecision(drawing)) return Reply::failure("EXG could not enter precision mode.");
  return r.finishCommand("EXG ON: block grid precision 0.0001", true);
}

}  // namespace

bool editContextOpen(const Document& document) {
  return !document.blockEditStack.empty() || document.editScopeRoot != 0;
}

bool enterBlockPrecision(Document& document) {
  // A second entry would save the fine spacing and forced flags over the user's own settings, and
  // leaving could then no longer bring those back.
  if (document.blockEditPrecision != 0 || document.activeBlockEditInstance() == 0) return false;
  DraftingSettings& drafting = document.drafting;
  document.savedGridSnapSpacing = drafting.gridSnapSpacing;
  document.savedSnapMaster = drafting.snapMaster;
  document.savedGridSnap = drafting.gridSnap;
  drafting.gridSnapSpacing = kBlockPrecisionSpacing;
  drafting.snapMaster = 1;
  drafting.gridSnap = 1;
  document.blockEditPrecision = 1;
  return true;
}

bool leaveBlockPrecision(Document& document) {
  if (document.blockEditPrecision == 0) return false;
  document.blockEditPrecision = 0;
  DraftingSettings& drafting = document.drafting;
  // A NaN saved spacing is no spacing the grid can use; it comes back as the smallest.
  const double saved = document.savedGridSnapSpacing;
  // The test is written so that NaN fails it and takes the minimum; turned round as saved <
  // minimum, NaN would pass through std::min unchanged. A saved 25 comes back as 25, 0.5 as 1 and
  // 1e12 as 1e9.
  drafting.gridSnapSpacing =
      saved >= kMinRestoredSpacing ? std::min(saved, kMaxRestoredSpacing) : kMinRestoredSpacing;
  drafting.snapMaster = document.savedSnapMaster;
  drafting.gridSnap = document.savedGridSnap;
  return true;
}

// Names are compared exactly, so they must arrive in upper case. An empty result means that the
// name is not one of these commands, as opposed to a refusal, which is a reply.
ImmediateReply runEditContextCommand(CommandRuntime& r, const std::string& name) {
  if (name == "BLOCKEDIT") return blockEdit(r);
  if (name == "XREFEDIT") return xrefEdit(r);
  if (name == "XRCLOSE") return xrefClose(r);
  if (name == "XCLIP") return xclip(r);
  if (name == "BCLOSE") return blockClose(r);
  if (name == "EXG") return precisionToggle(r);
  return std::nullopt;
}

}  // namespace kv
