// LOCK, UNLOCK and ISOLATE: one selection token, entities and block instances alike, and the
// command acts at once.
#include <string>

#include "commands/runtime/immediate_commands.h"
#include "commands/runtime/steps/step_families.h"

namespace kv {
namespace {

CommandReply lockOrIsolateToken(CommandRuntime& r, const std::string& token) {
  const std::string name = r.activeName;
  if (!r.collectSelectionToken(token)) {
    return CommandReply::failure(name + " requires selected object(s).");
  }
  return lockOrIsolateHeld(r, name);
}

}  // namespace

void addLockIsolateSteps(BranchTable& table) {
  for (const char* name : {"LOCK", "UNLOCK", "ISOLATE"})
    table[name].handleToken = lockOrIsolateToken;
}

}  // namespace kv
