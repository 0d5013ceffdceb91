// BLOCK (selected entities into a definition with one instance in their place), BLOCKRENAME and
// BLOCKBASE (the definition of the edited or the one selected instance).
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// The edited instance inside BLOCKEDIT, else the one selected instance; 0 when neither.
std::uint64_t targetInstance(const Document& drawing) {
  if (const std::uint64_t edited = drawing.activeBlockEditInstance(); edited != 0) return edited;
  return drawing.selectedInstances.size() == 1 ? drawing.selectedInstances.front() : 0;
}

// The definition of the target instance of BLOCKRENAME or BLOCKBASE, or the refusal naming
// the command.
std::variant<std::uint32_t, Reply> targetDefinition(const Document& drawing,
                                                    const std::string& command) {
  const std::uint64_t instanceId = targetInstance(drawing);
  if (instanceId == 0) {
    return Reply::failure(command + " requires one selected/edited block instance.");
  }
  const BlockInstance* instance = drawing.blocks.findInstance(instanceId);
  if (!instance || !drawing.blocks.findDefinition(instance->definitionId)) {
    return Reply::failure(command + " definition is missing.");
  }
  return instance->definitionId;
}

// Makes the definition, flags its members as components and places one instance; returns the
// definition and instance ids. Throws what the block tree throws.
std::pair<std::uint32_t, std::uint64_t> defineAndPlace(Document& drawing, std::string name,
                                                       const std::vector<std::uint64_t>& ids) {
  const std::uint32_t definitionId =
      drawing.blocks.defineFromEntities(std::move(name), ids, drawing, 100.0f);
  for (const std::uint64_t id : ids) {
    EntityStyle style = drawing.store.entityStyleOrDefault(id);
    style.flags |= kStyleNotShownAlone;
    drawing.store.setEntityStyle(id, style);
  }
  const std::uint64_t instanceId =
      drawing.blocks.addInstance(definitionId, AffineFunction2D{}, 0, 0, {});
  return {definitionId, instanceId};
}

Reply blockToken(CommandRuntime& r, const std::string& token) {
  if (r.selectedEntityIds.empty() && !r.collectSelectionToken("CURRENT")) {
    return Reply::failure("Select objects for BLOCK:");
  }
  if (token.empty()) {
    r.step = 1;
    return r.stepReply(false);
  }
  Document& drawing = *r.document;
  const std::vector<std::uint64_t>& ids = r.selectedEntityIds;
  // All or nothing: a definition without its instance would leave the members hidden. What
  // is thrown comes back as a refused token (handleToken).
  std::pair<std::uint32_t, std::uint64_t> made;
  blockChangeAllOrNothing(drawing, ids, [&] { made = defineAndPlace(drawing, token, ids); });
  drawing.setEntitySelection({});
  drawing.setInstanceSelection({made.second});
  return r.finishCommand("BLOCK created: " + token + " (definition #" + std::to_string(made.first) +
                             ", branch #" + std::to_string(made.second) + ")",
                         true);
}

Reply blockRenameToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  const std::variant<std::uint32_t, Reply> target = targetDefinition(drawing, "BLOCKRENAME");
  if (const Reply* refused = std::get_if<Reply>(&target)) return *refused;
  if (token.empty()) return Reply::failure("New block definition name required:");
  if (!drawing.blocks.renameDefinition(std::get<std::uint32_t>(target), token)) {
    return Reply::failure("Block name is empty, duplicate, or definition is invalid.");
  }
  return r.finishCommand("Block definition renamed: " + token, true);
}

Reply blockBaseToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  const std::variant<std::uint32_t, Reply> target = targetDefinition(drawing, "BLOCKBASE");
  if (const Reply* refused = std::get_if<Reply>(&target)) return *refused;
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure("Specify definition base point x,y:");
  if (!drawing.blocks.setDefinitionBasePoint(std::get<std::uint32_t>(target), *point)) {
    return Reply::failure("Could not update definition base point.");
  }
  drawing.blocks.refreshAllDefinitionBounds(drawing);
  return r.finishCommand("Block definition base point updated", true);
}

}  // namespace

void addBlockSteps(BranchTable& table) {
  table["BLOCK"].handleToken = blockToken;
  table["BLOCKRENAME"].handleToken = blockRenameToken;
  table["BLOCKBASE"].handleToken = blockBaseToken;
}

}  // namespace kv
