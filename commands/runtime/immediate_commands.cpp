// The dispatch of the commands that finish at their start, in the order the command start
// tries them. A store error thrown by a body is a refusal with its text.
#include <exception>

#include "commands/runtime/command_runtime.h"
#include "commands/runtime/immediate_commands.h"

namespace kv {

std::optional<CommandReply> CommandRuntime::runImmediateCommand(const std::string& name) {
  try {
    if (ImmediateReply reply = runReportCommand(*this, name)) return reply;
    if (ImmediateReply reply = runEditContextCommand(*this, name)) return reply;
    if (name == "EXPLODE") return runExplode(*this);
    return runDrawingStateCommand(*this, name);
  } catch (const std::exception& error) {
    return CommandReply::failure(error.what());
  }
}

std::optional<CommandReply> CommandRuntime::runPreloadedCommand(const std::string& name) {
  try {
    return runPreloadedGeometryCommand(*this, name);
  } catch (const std::exception& error) {
    return CommandReply::failure(error.what());
  }
}

}  // namespace kv
