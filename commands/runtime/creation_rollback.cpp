/*
 * Takes back a half-made creation by walking the caller's two id lists, which must outlive the
 * object holding their addresses.
 */
#include "commands/runtime/creation_rollback.h"

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {

void CreationRollback::rollback() const {
  Document& drawing = *runtime_->document;
  for (const std::uint64_t id : *createdEntityIds_)
    drawing.store.eraseEntity(id);
  for (const std::uint64_t id : *createdInstanceIds_)
    drawing.blocks.removeInstance(id);
}

}  // namespace kv
