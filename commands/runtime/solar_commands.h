// The solar command words typed at the command line: the solar cache's report and limits, the
// site, drawing north and civil time of the analysis, and the sun's status.
#pragma once

#include <string>
#include <vector>

#include "commands/runtime/command_reply.h"

namespace kv {

struct SolarSettings;
namespace compute {
class ComputeScheduler;
}  // namespace compute

// SOLARCACHE, SUNLOCATION, SETNORTH, SUNTIME and SUNSTATUS; tokens hold the whole line, the
// word first. Changes settings only on success; never touches the drawing. SHADOW and SHADOWS
// belong to the runtime and are refused here like any other word.
CommandReply runSolarCommand(const std::vector<std::string>& tokens, SolarSettings& settings,
                             compute::ComputeScheduler& scheduler);

}  // namespace kv
