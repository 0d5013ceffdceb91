// SPLIT and DIVIDE: one curve, then the split point or the number of segments. Only the first
// collected object is worked on.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "commands/editing/split_curve.h"
#include "commands/editing/tween_divide.h"
#include "commands/runtime/steps/step_families.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

constexpr const char* kSegmentsPrompt = "Number of segments >= 2:";

// The reply of the token that collects the curve; nothing once one is held.
std::optional<Reply> collectCurve(CommandRuntime& r, const std::string& token,
                                  const char* refusal) {
  if (!r.selectedEntityIds.empty()) return std::nullopt;
  if (!r.collectSelectionToken(token)) return Reply::failure(refusal);
  r.step = 1;
  return r.stepReply(false);
}

Reply splitToken(CommandRuntime& r, const std::string& token) {
  if (std::optional<Reply> reply = collectCurve(r, token, "Select LINE/POLYLINE/CURVE:")) {
    return *reply;
  }
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure("Specify split point:");
  Document& drawing = *r.document;
  const std::uint64_t id = r.selectedEntityIds.front();
  if (!drawing.isEntityEditable(id)) return Reply::failure("Object or layer is locked/off/frozen.");
  std::vector<std::uint64_t> pieces = splitCurveAtPoint(drawing.store, id, *point);
  if (pieces.empty()) {
    return Reply::failure("SPLIT failed (closed curves are not split in this build).");
  }
  const std::size_t count = pieces.size();
  drawing.setEntitySelection(std::move(pieces));
  return r.finishCommand("SPLIT created " + std::to_string(count) + " entities", true);
}

Reply divideToken(CommandRuntime& r, const std::string& token) {
  if (std::optional<Reply> reply = collectCurve(r, token, "Select curve:")) return *reply;
  const std::optional<double> value = parseDouble(token);
  // Compared before the conversion: a count beyond the kernel's limit would make nothing, and
  // one beyond int would not convert at all.
  if (!value || !(*value >= 2.0) ||
      std::trunc(*value) - 1.0 > static_cast<double>(kMaxCurveEditEntities)) {
    return Reply::failure(kSegmentsPrompt);
  }
  r.rememberNumber(*value);
  Document& drawing = *r.document;
  std::vector<std::uint64_t> points =
      divideCurve(drawing, r.selectedEntityIds.front(), static_cast<int>(*value));
  const std::size_t count = points.size();
  drawing.setEntitySelection(std::move(points));
  return r.finishCommand("DIVIDE created " + std::to_string(count) + " point(s)", true);
}

}  // namespace

void addSplitDivideSteps(BranchTable& table) {
  table["SPLIT"].handleToken = splitToken;
  table["DIVIDE"].handleToken = divideToken;
}

}  // namespace kv
