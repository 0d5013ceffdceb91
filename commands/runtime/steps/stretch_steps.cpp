// STRETCH hands every token to the runtime's own state machine.
#include <string>

#include "commands/runtime/steps/step_families.h"

namespace kv {

void addStretchSteps(BranchTable& table) {
  table["STRETCH"].handleToken = [](CommandRuntime& r, const std::string& token) {
    return r.stretchToken(token);
  };
}

}  // namespace kv
