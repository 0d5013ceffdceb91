/*
 * Lets a tool call change the document in two steps: preview works out the result without touching
 * the live document, and commit applies it. A command is run on a scratch copy made from a
 * checkpoint, and the preview keeps the states before and after. Commit does not run the command
 * again; it checks that the document still equals the before state, restores the after state and
 * records it in the session journal. Selection tools skip the checkpoints and carry only entity
 * ids. The bridge keeps pointers to the document and session manager, so both must outlive it.
 */
#include "mcp/command_bridge.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "commands/runtime/command_reply.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/command_tables.h"
#include "core/diagnostics/fail_with_reason.h"
#include "document/document.h"
#include "document_io/session/document_session_manager.h"
#include "mcp/tool_registry.h"

namespace kv {
namespace {

std::uint64_t entityCount(const Document& document) {
  return document.store.entityIndex.size();
}

std::uint64_t layerCount(const Document& document) {
  return document.layers.records().size();
}

// The three selection lists, copied by value so that they survive changes to the document.
struct LiveSelection {
  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> instances;
  std::vector<DwgSemanticSelectionRef> semantic;
};

LiveSelection saveSelection(const Document& document) {
  return {document.selectedEntities, document.selectedInstances, document.selectedSemantic};
}

// The clear must come first, or it would drop the lists just put back.
void restoreSelection(Document& document, const LiveSelection& selection) {
  document.clearSelection();
  document.setEntitySelection(selection.entities);
  document.setInstanceSelection(selection.instances);
  document.selectedSemantic = selection.semantic;
}

// Each kind of answer goes in the way the canvas would give it; a point carries no snap.
CommandReply handOver(CommandRuntime& runtime, const McpCommandInput& input) {
  switch (input.kind) {
    case kMcpInputToken:
      return runtime.execute(input.text);
    case kMcpInputPoint: {
      Vec2 point = input.point;
      return runtime.acceptPoint(point);
    }
    case kMcpInputEntity:
      // Without a pick an empty optional is passed, so the runtime can tell it from a pick at 0,0.
      return runtime.acceptEntityPick(
          input.entityId, input.hasPick ? std::optional<Vec2>(input.pickPoint) : std::nullopt);
    // Everything else is taken as a block pick, so a new input kind needs its own case or its
    // blockId would be used.
    default:
      return runtime.acceptBlockPick(input.blockId);
  }
}

}  // namespace

McpCommandBridge::McpCommandBridge(Document& document, DocumentSessionManager& sessions)
    : document_(&document), sessions_(&sessions) {}

// Starts from a blank preview, refuses tools whose registry record does not allow a preview, and
// notes the live counts before handing over. The helpers set valid only once they have succeeded,
// and commit relies on that flag.
bool McpCommandBridge::preview(std::string_view toolName, std::span<const McpCommandInput> inputs,
                               McpPreview& preview, std::string* error) {
  preview = McpPreview{};
  const std::optional<McpToolRecord> record = findMcpTool(toolName);
  if (!record) return failWithReason(error, "MCP: unknown tool");
  if (record->previewTool != 1) return failWithReason(error, "MCP: tool is read-only");
  if (record->deterministic == 0 || record->detachedPreview == 0) {
    return failWithReason(error, "MCP: write tool violates deterministic preview contract");
  }
  preview.toolName = std::string(record->name);
  preview.commandName = std::string(record->commandName);
  preview.entitiesBefore = entityCount(*document_);
  preview.layersBefore = layerCount(*document_);
  preview.selectionBefore = document_->selectedEntities.size();
  // Selection tools leave here, before the checks that demand a runtime command.
  if (record->writeKind == kMcpSelectionTool) return previewSelection(inputs, preview, error);
  if (record->writeKind != kMcpCommandTool || record->commandName.empty() ||
      !isRuntimeCommand(record->commandName)) {
    return failWithReason(error,
                          "MCP: write tool is not backed by a registered CommandRuntime command");
  }
  return previewCommand(inputs, preview, error);
}

bool McpCommandBridge::previewSelection(std::span<const McpCommandInput> inputs,
                                        McpPreview& preview, std::string* error) const {
  std::vector<std::uint64_t> ids;
  for (const McpCommandInput& input : inputs) {
    // A single unknown id or an input of another kind refuses the whole request, not just that
    // entry.
    if (input.kind != kMcpInputEntity || !document_->store.entityIndex.contains(input.entityId)) {
      return failWithReason(error, "MCP select_entities accepts only valid native entity ids");
    }
    // Keeps the first occurrence and the given order: 5, 9, 5 becomes 5, 9, and selectionAfter is
    // then 2.
    if (std::find(ids.begin(), ids.end(), input.entityId) == ids.end()) {
      ids.push_back(input.entityId);
    }
  }
  preview.selectionPreview = true;
  preview.selectionEntityIds = std::move(ids);
  preview.valid = true;
  preview.entitiesAfter = preview.entitiesBefore;
  preview.layersAfter = preview.layersBefore;
  preview.selectionAfter = preview.selectionEntityIds.size();
  preview.documentChanged = false;
  preview.message = "Selection preview: " + std::to_string(preview.selectionAfter) + " entity(s)";
  return true;
}

// The command must start, take every input and finish within this call. Any early return leaves
// valid unset, so a half-run command cannot be committed.
bool McpCommandBridge::previewCommand(std::span<const McpCommandInput> inputs, McpPreview& preview,
                                      std::string* error) const {
  std::string reason;
  if (!document_->captureCheckpoint(preview.before, &reason)) {
    return failWithReason(error, "MCP preview capture failed: " + reason);
  }
  // The runtime is bound to this scratch document, so whatever the command does ends with this
  // function except for what is copied into preview.
  Document scratch;
  if (!preview.before.restoreInto(scratch, &reason)) {
    return failWithReason(error, "MCP preview clone failed: " + reason);
  }
  CommandRuntime runtime(scratch);
  CommandReply reply = runtime.execute(preview.commandName);
  if (!reply.ok) return failWithReason(error, "MCP command start failed: " + reply.message);
  // A start reply that asks for anything more than a document change is refused, because commit
  // could not reproduce it from a checkpoint.
  if (reply.kind != kReplyNothing) {
    return failWithReason(
        error, "MCP write tool attempted shell action instead of deterministic document mutation");
  }
  for (const McpCommandInput& input : inputs) {
    // Checked before each input: if two points finish the command, a third is refused. Otherwise a
    // token would reach execute with no command active and could start another one.
    if (runtime.activeCommandName().empty()) {
      return failWithReason(error, "MCP received extra input after command completed");
    }
    reply = handOver(runtime, input);
    if (!reply.ok) return failWithReason(error, "MCP command input failed: " + reply.message);
  }
  // A command still active wants more input; its prompt goes into the error to tell the client
  // what is missing.
  if (!runtime.activeCommandName().empty()) {
    return failWithReason(error, "MCP preview incomplete: " + runtime.prompt);
  }
  if (!scratch.captureCheckpoint(preview.after, &reason)) {
    return failWithReason(error, "MCP preview result capture failed: " + reason);
  }
  preview.selectionEntityIds = scratch.selectedEntities;
  preview.selectionBlockIds = scratch.selectedInstances;
  preview.valid = true;
  preview.entitiesAfter = entityCount(scratch);
  preview.layersAfter = layerCount(scratch);
  preview.selectionAfter = scratch.selectedEntities.size() + scratch.selectedInstances.size();
  // Compares the states and not the counts, since moving an entity changes the document but no
  // count.
  preview.documentChanged = !sameCheckpointState(preview.before, preview.after);
  // The reply to the last input, or to the start of the command when there were no inputs.
  preview.message = reply.message;
  return true;
}

bool McpCommandBridge::commit(const McpPreview& preview, std::string* error) {
  if (!preview.valid) return failWithReason(error, "MCP: preview is not valid");
  if (!preview.selectionPreview) return commitCommand(preview, error);
  // All ids are checked before the selection is touched, so a stale preview leaves the current
  // selection as it was.
  for (const std::uint64_t id : preview.selectionEntityIds) {
    if (!document_->store.entityIndex.contains(id)) {
      return failWithReason(error, "MCP selection preview is stale");
    }
  }
  document_->clearSelection();
  document_->setEntitySelection(preview.selectionEntityIds);
  return true;
}

bool McpCommandBridge::commitCommand(const McpPreview& preview, std::string* error) {
  // The registry is asked again, so that a preview whose tool and command no longer belong
  // together is refused.
  const std::optional<McpToolRecord> record = findMcpTool(preview.toolName);
  if (!record || record->writeKind != kMcpCommandTool ||
      record->commandName != preview.commandName || !isRuntimeCommand(preview.commandName)) {
    return failWithReason(error, "MCP: preview tool contract no longer matches registry");
  }
  std::string reason;
  DocumentCheckpoint current;
  if (!document_->captureCheckpoint(current, &reason)) {
    return failWithReason(error, "MCP commit capture failed: " + reason);
  }
  // The after state replaces the whole document, so without this check edits made since the
  // preview would be lost.
  if (!sameCheckpointState(current, preview.before)) {
    return failWithReason(error, "MCP preview is stale: document changed after preview");
  }
  // Checkpoints do not hold the selection; a rollback puts it back by hand.
  const LiveSelection selection = saveSelection(*document_);
  if (!preview.after.restoreInto(*document_, &reason)) {
    return failWithReason(error, "MCP commit compile failed: " + reason);
  }
  // The journal step follows the restore, so the document already holds the new state when it is
  // recorded. If it fails, restoring before brings back the state found on entry, which the check
  // above showed to be equal.
  if (!sessions_->recordCheckpoint("MCP " + preview.toolName, &reason)) {
    std::string message = "MCP journal commit failed: " + reason;
    // A separate string, so that a failed rollback adds its reason to the journal's and does not
    // replace it.
    std::string rollback;
    if (preview.before.restoreInto(*document_, &rollback)) {
      restoreSelection(*document_, selection);
    } else {
      message += "; rollback: " + rollback;
    }
    return failWithReason(error, std::move(message));
  }
  // The ids come from the scratch document, so those the live document does not hold after the
  // restore are left out instead of failing the commit.
  std::vector<std::uint64_t> entities;
  for (const std::uint64_t id : preview.selectionEntityIds) {
    if (document_->store.entityIndex.contains(id)) entities.push_back(id);
  }
  std::vector<std::uint64_t> instances;
  for (const std::uint64_t id : preview.selectionBlockIds) {
    if (document_->blocks.findInstance(id)) instances.push_back(id);
  }
  // Done only after the journal step has succeeded; until then the old selection may still be
  // needed for a rollback.
  document_->clearSelection();
  document_->setEntitySelection(std::move(entities));
  document_->setInstanceSelection(std::move(instances));
  return true;
}

}  // namespace kv
