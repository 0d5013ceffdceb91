#include "commands/runtime/steps/step_support.h"

#include "document/document.h"

namespace kv {

std::string idText(std::uint64_t id) {
  return "#" + std::to_string(id);
}

bool attachOrErase(Document& document, std::uint64_t entityId) {
  bool attached = false;
  eraseIfThrows(document, entityId, [&] { attached = document.attachToBlockEdit(entityId); });
  if (!attached) document.store.eraseEntity(entityId);
  return attached;
}

}  // namespace kv
