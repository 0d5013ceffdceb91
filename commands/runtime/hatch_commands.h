// The hatch words typed with their arguments while no command runs: HATCH with a pattern name,
// HATCHINFO, and the all-or-nothing edits HATCHEDIT, HATCHSCALE, HATCHROTATE and HATCHMATCH.
#pragma once

#include <string_view>

namespace kv {

// The usage line of HATCHEDIT, HATCHSCALE or HATCHROTATE; HATCHMATCH's for any other word.
std::string_view hatchEditUsage(std::string_view word);

}  // namespace kv
