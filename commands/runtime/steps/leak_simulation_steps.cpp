// LEAKSIM typed step by step: the walls (or all of them), the source point, the cell size and
// the iteration count, then the simulation, which ends the command.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "commands/runtime/command_input.h"
#include "commands/runtime/leak_simulation_defaults.h"
#include "commands/runtime/steps/step_families.h"
#include "compute/leak/pathway_screening.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Collects the inputs of a leak simulation one token at a time and then runs it. r.step says which
// input is due: 0 gathers walls, 1 the source point, 2 the cell size and 3 the iteration count,
// which starts the run. leakSimulationToken passes the token to the handler for that step. Each
// accepted value is stored in r before the step moves on, while a refused token leaves the step as
// it is, so the next token goes to the same handler.
Reply takeWall(CommandRuntime& r, const std::string& token) {
  const std::string word = asciiUpperCopy(token);
  if (word == "ALL") {
    r.allWalls = true;
    // ALL overrides earlier picks, so the held entities, blocks and leaves are dropped along with
    // setting the flag.
    r.selectedEntityIds.clear();
    r.selectedBlockIds.clear();
    r.selectedLeaves.clear();
    r.step = 1;
    return r.stepReply(true);
  }
  if (word.empty() || word == "DONE") {
    // Finishing with nothing held means all walls; a single held entity, block or leaf is enough
    // to limit the run to what was picked.
    r.allWalls =
        r.selectedEntityIds.empty() && r.selectedBlockIds.empty() && r.selectedLeaves.empty();
    r.step = 1;
    return r.stepReply(true);
  }
  Document& drawing = *r.document;
  const std::optional<std::uint64_t> id = parseEntityId(token);
  if (!id || !drawing.store.containsEntity(*id)) {
    return Reply::failure("LEAKSIM: select a wall object or [All/Done]");
  }
  // A wall named twice is kept once. The step stays at 0, so further walls can follow until ALL,
  // DONE or Enter.
  if (std::find(r.selectedEntityIds.begin(), r.selectedEntityIds.end(), *id) ==
      r.selectedEntityIds.end()) {
    r.selectedEntityIds.push_back(*id);
  }
  drawing.setEntitySelection(r.selectedEntityIds);
  return r.stepReply(true);
}

Reply takeSource(CommandRuntime& r, const std::string& token) {
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point || !isFinite(*point)) {
    return Reply::failure("LEAKSIM: specify the source point by click or X,Y");
  }
  r.sourcePoint = *point;
  r.step = 2;
  return r.stepReply(true);
}

Reply takeCellSize(CommandRuntime& r, const std::string& token) {
  const std::optional<double> size =
      token.empty() ? std::optional(kDefaultLeakCellSize) : parseDouble(token);
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!size || !(*size > 0.0)) return Reply::failure("LEAKSIM: cell size must be positive");
  r.stepLength = *size;
  r.step = 3;
  return r.stepReply(false);
}

Reply takeIterations(CommandRuntime& r, const std::string& token) {
  const std::optional<double> count =
      token.empty() ? std::optional(kDefaultLeakIterations) : parseDouble(token);
  // The checks are made on the double, before the cast to int. NaN fails the first test, infinity
  // and oversized counts fail the second, and 2.5 fails the last because its floor is 2.
  if (!count || !(*count > 0.0) || *count > static_cast<double>(vqm_leak::kMaxPathwayIterations) ||
      *count != std::floor(*count)) {
    return Reply::failure("LEAKSIM: iterations must be an integer 1..2000");
  }
  // Both optionals are dereferenced without a test here; leakSimulationToken checks them before it
  // calls this handler.
  return r.runLeakSimulation(*r.sourcePoint, *r.stepLength, static_cast<int>(*count), r.allWalls);
}

Reply leakSimulationToken(CommandRuntime& r, const std::string& token) {
  switch (r.step) {
    case 0:
      return takeWall(r, token);
    case 1:
      return takeSource(r, token);
    case 2:
      return takeCellSize(r, token);
    case 3:
      // Both were taken at the earlier steps; a state that lost them is no state to run from.
      if (!r.sourcePoint || !r.stepLength) break;
      return takeIterations(r, token);
    default:
      break;
  }
  return Reply::failure("LEAKSIM: invalid command state");
}

}  // namespace

void addLeakSimulationSteps(BranchTable& table) {
  table["LEAKSIM"].handleToken = leakSimulationToken;
}

}  // namespace kv
