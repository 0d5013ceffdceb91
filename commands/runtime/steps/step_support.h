// Small pieces the command families share: id texts and adding an entity to the definition
// being edited without leaving a stray behind.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"

namespace kv {

class CommandRuntime;
struct CommandReply;

// "#" and the decimal id, as the step messages name objects.
std::string idText(std::uint64_t id);

// Whether every object the running command holds may be edited.
bool selectionEditable(const CommandRuntime& runtime);

// The first point of a command that then asks for more: stored as the only point and the last
// point, step 1. Refused with the message when the token is no point.
CommandReply takeFirstPoint(CommandRuntime& runtime, const std::string& token, const char* refusal);

// Erases a new entity again when a later step of its creation throws, then rethrows.
template <typename Step>
void eraseIfThrows(Document& document, std::uint64_t entityId, Step&& step) {
  try {
    step();
  } catch (...) {
    document.store.eraseEntity(entityId);
    throw;
  }
}

// Runs a change of the block tree and of the styles of the given entities all or nothing: when
// the change throws, the tree and those styles are put back before the rethrow.
template <typename Change>
void blockChangeAllOrNothing(Document& document, const std::vector<std::uint64_t>& entityIds,
                             Change&& change) {
  const BlockTree savedBlocks = document.blocks;
  std::vector<std::pair<std::uint64_t, EntityStyle>> savedStyles;
  for (const std::uint64_t id : entityIds) {
    if (const EntityStyle* style = document.store.entityStyle(id)) {
      savedStyles.emplace_back(id, *style);
    }
  }
  try {
    change();
  } catch (...) {
    document.blocks = savedBlocks;
    for (const auto& [id, style] : savedStyles)
      document.store.setEntityStyle(id, style);
    throw;
  }
}

// Attaches a new entity to the edited definition (nothing to do outside BLOCKEDIT). When that
// fails or throws, the entity is erased again.
bool attachOrErase(Document& document, std::uint64_t entityId);

}  // namespace kv
