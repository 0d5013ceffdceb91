/*
 * Gives the command steps a shared check and shared state changes: the editability test reads the
 * objects held by the runtime, the first-point step writes into it, and the attach helper works on
 * the document alone.
 */
#include "commands/runtime/steps/step_support.h"

#include <optional>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {

bool selectionEditable(const CommandRuntime& runtime) {
  const Document& drawing = *runtime.document;
  return drawing.allEntitiesEditable(runtime.selectedEntityIds) &&
         drawing.allInstancesUnlocked(runtime.selectedBlockIds);
}

std::string idText(std::uint64_t id) {
  return "#" + std::to_string(id);
}

CommandReply takeFirstPoint(CommandRuntime& runtime, const std::string& token,
                            const char* refusal) {
  const std::optional<Vec2> point = runtime.readPoint(token);
  if (!point) return CommandReply::failure(refusal);
  runtime.points = {*point};
  runtime.lastPoint = *point;
  runtime.step = 1;
  return runtime.stepReply(false);
}

bool attachOrErase(Document& document, std::uint64_t entityId) {
  bool attached = false;
  eraseIfThrows(document, entityId, [&] { attached = document.attachToBlockEdit(entityId); });
  // Covers failure without an exception. On a throw, eraseIfThrows has already erased the entity
  // and this line is not reached.
  if (!attached) document.store.eraseEntity(entityId);
  return attached;
}

}  // namespace kv
