// The last number typed at each numeric prompt, offered again by a bare Enter at the same prompt.
#include <cmath>

#include "commands/runtime/command_runtime.h"
#include "commands/runtime/number_text.h"

namespace kv {

// Storing and recalling both go through this key, so a number belongs to the prompt that is
// current at the time of the call. rememberNumber must therefore run before the step advances, or
// the value lands under the next prompt. An empty key means the current prompt keeps no number.
std::string CommandRuntime::numericMemoryKey() const {
  if (commandActive == 0) return {};
  const std::string& name = activeName;
  if (name == "RECTANGLE") {
    if (step == 1) return "RECTANGLE.width";
    if (step == 2) return "RECTANGLE.height";
  } else if (name == "CIRCLE") {
    if (step == 1) return "CIRCLE.radius";
  } else if (name == "ROTATE") {
    if (step >= 2) return "ROTATE.angle";
  } else if (name == "SCALE") {
    if (step >= 2) return "SCALE.factor";
  } else if (name == "OFFSET") {
    if (step == 1) return "OFFSET.distance";
  } else if (name == "CHAMFER") {
    if (step == 2) return "CHAMFER.first";
    if (step == 3) return "CHAMFER.second";
  } else if (name == "FILLET") {
    // The radius is asked for as an option, so the pending option decides here and the step does
    // not matter.
    if (pendingOption == "RADIUS") return "FILLET.radius";
  } else if (name == "ARRAY") {
    // With objects already selected, steps 0 and 1 both ask for rows; without a selection, step 0
    // still asks for objects and must not offer a number.
    const bool rowsStep = selectedEntityIds.empty() ? step == 1 : (step == 0 || step == 1);
    if (rowsStep) return "ARRAY.rows";
    if (step == 2) return "ARRAY.columns";
  } else if (name == "ARRAYCURVE") {
    if (step == 4) return "ARRAYCURVE.spacing";
    // Steps 2 and 5 both ask for the item count, so a count typed at one is offered at the other.
    if (step == 2 || step == 5) return "ARRAYCURVE.count";
  } else if (name == "TWEENCURVE") {
    if (selectedEntityIds.size() >= 2) return "TWEENCURVE.count";
  } else if (name == "DIVIDE") {
    if (!selectedEntityIds.empty()) return "DIVIDE.count";
  } else if (name == "SURFPATTERN") {
    if (step == 2) return "SURFPATTERN.scale";
  } else if (name == "SURFPBR") {
    if (step == 2) return "SURFPBR.metallic";
    if (step == 3) return "SURFPBR.roughness";
  }
  return {};
}

void CommandRuntime::rememberNumber(double value) {
  std::string key = numericMemoryKey();
  // An infinite or NaN value is dropped and the number remembered earlier stays.
  if (key.empty() || !std::isfinite(value)) return;
  numericMemory[std::move(key)] = value;
}

std::optional<double> CommandRuntime::recallNumber() const {
  const std::string key = numericMemoryKey();
  if (key.empty()) return std::nullopt;
  const auto found = numericMemory.find(key);
  if (found == numericMemory.end()) return std::nullopt;
  return found->second;
}

bool CommandRuntime::hasRecalledNumber() const {
  return recallNumber().has_value();
}

std::string CommandRuntime::recalledNumberText() const {
  const std::optional<double> value = recallNumber();
  if (!value) return {};
  // 0.1 comes back as 0.1, not 0.10000000000000001.
  return generalNumberText(*value, 15);
}

}  // namespace kv
