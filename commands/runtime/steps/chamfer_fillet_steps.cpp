// CHAMFER and FILLET: two lines, arcs or polyline segments, each taken with the window's pick,
// joined by a straight cut at two distances or by an arc of the remembered radius.
#include "commands/runtime/steps/chamfer_fillet_steps.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "commands/editing/chamfer_lines_arcs.h"
#include "commands/editing/fillet_lines_arcs.h"
#include "commands/editing/polyline_corner.h"
#include "commands/editing/polyline_end_corner.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/number_text.h"
#include "commands/runtime/steps/step_families.h"
#include "core/store/entity_records.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Joins two picked objects by a cut or an arc, one token per call. Both commands share takeObject,
// which checks each object and stores its id and pick at the same index in the CommandRuntime.
// CHAMFER then asks for two distances, while FILLET runs as soon as it has the second object, with
// the radius and flags set so far. The kernel choosers look at whether both ids are the same and
// whether a segmented polyline is involved. When a kernel fails, only the input to be asked for
// again is dropped, so the user can carry on.
constexpr const char* kRadiusRefusal = "Fillet radius must be positive:";
constexpr double kDefaultFilletRadius = 1.0;

bool isPolylineKind(const GeometryStore& store, std::uint64_t id) {
  return store.entityKind(id) == static_cast<std::uint8_t>(EntityKind::kPolyline);
}

// Vertex records of an open polyline; empty for anything else.
std::optional<std::size_t> openPolylineVertexCount(const GeometryStore& store, std::uint64_t id) {
  if (!isPolylineKind(store, id)) return std::nullopt;
  const std::optional<PathRecord> path = store.findPath(id);
  if (!path || path->closed != 0) return std::nullopt;
  return path->vertices.size();
}

bool isLine(const GeometryStore& store, std::uint64_t id) {
  return store.findLine(id).has_value();
}

bool isOpenNativePolyline(const GeometryStore& store, std::uint64_t id) {
  const std::optional<std::size_t> vertices = openPolylineVertexCount(store, id);
  // One vertex has no segment to join, so at least two are needed.
  return vertices && *vertices > 1;
}

// The wording of each refusal, by command.
struct CornerWords {
  const char* unsupported;
  const char* locked;
  const char* sameObject;
};

// Filled by position: unsupported kind, not editable, same object twice.
constexpr CornerWords kChamferWords{
    "CHAMFER supports LINE or open native PLINE only.",
    "Chamfer object or layer is locked/off/frozen.",
    "CHAMFER requires two objects or two adjacent segments of one open PLINE."};
constexpr CornerWords kFilletWords{
    "Select LINE or open native PLINE:", "Fillet object or layer is locked/off/frozen.",
    "FILLET requires two objects or two adjacent segments of one open PLINE."};

// Takes the token as the next object with the pick that came with it; empty when taken.
std::optional<Reply> takeObject(CommandRuntime& r, const std::string& token,
                                const CornerWords& words) {
  const std::optional<std::uint64_t> id = parseEntityId(token);
  if (!id) return Reply::failure("Select LINE or single-arc PLINE:");
  const Document& drawing = *r.document;
  const GeometryStore& store = drawing.store;
  if (!isLine(store, *id) && !isOpenNativePolyline(store, *id)) {
    return Reply::failure(words.unsupported);
  }
  if (!drawing.isEntityEditable(*id)) return Reply::failure(words.locked);
  // One object twice means two segments of one polyline, which needs a vertex between them.
  if (!r.selectedEntityIds.empty() && r.selectedEntityIds.front() == *id &&
      openPolylineVertexCount(store, *id).value_or(0) <= 2) {
    // A LINE picked twice also ends here: it has no vertex count, which reads as 0. A polyline of
    // three vertices has two segments and a corner between them, so it passes.
    return Reply::failure(words.sameObject);
  }
  // Id and pick are added together, even when the pick is empty, because pickAt finds a pick by
  // the index of its object.
  r.selectedEntityIds.push_back(*id);
  r.objectPicks.push_back(r.pickPoint);
  ++r.step;
  return std::nullopt;
}

std::optional<Vec2> pickAt(const CommandRuntime& r, std::size_t index) {
  // A missing entry and an entry without a pick look the same to the kernels: no point.
  return index < r.objectPicks.size() ? r.objectPicks[index] : std::nullopt;
}

bool runChamferKernel(CommandRuntime& r, std::uint64_t& chamferId) {
  Document& drawing = *r.document;
  GeometryStore& store = drawing.store;
  const std::uint64_t a = r.selectedEntityIds[0];
  const std::uint64_t b = r.selectedEntityIds[1];
  const double d1 = r.distances[0];
  const double d2 = r.distances[1];
  const std::optional<Vec2> pa = pickAt(r, 0);
  const std::optional<Vec2> pb = pickAt(r, 1);
  // Must come before the polyline test below, which the same polyline taken twice would also
  // satisfy. Here the two picks stand for two segments of one object.
  if (a == b) return chamferPolylineVertex(drawing, a, d1, d2, pa, pb, chamferId);
  if (isSegmentedOpenPolyline(drawing, a) || isSegmentedOpenPolyline(drawing, b)) {
    return chamferWithPolyline(store, a, b, d1, d2, pa, pb, chamferId);
  }
  // What gets this far is a LINE or a polyline with two vertices and a bulge, that is, a single
  // arc. A straight two-vertex polyline has already gone to the polyline kernel.
  const bool lineA = isLine(store, a);
  const bool lineB = isLine(store, b);
  if (lineA && lineB) return chamferLines(store, a, b, d1, d2, chamferId);
  if (lineA) return chamferLineArc(store, a, b, d1, d2, pa, pb, chamferId);
  // The line-and-arc kernel takes the LINE first, with its own distance and pick.
  if (lineB) return chamferLineArc(store, b, a, d2, d1, pb, pa, chamferId);
  return chamferArcs(store, a, b, d1, d2, pa, pb, chamferId);
}

Reply runChamfer(CommandRuntime& r) {
  std::uint64_t chamferId = 0;
  if (!runChamferKernel(r, chamferId)) {
    // takeChamferDistance appends and the kernel reads entries 0 and 1, so old distances left here
    // would be used again. The two objects and their picks are kept, and step 2 asks for distances
    // only.
    r.distances.clear();
    r.step = 2;
    r.updatePrompt();
    return Reply::failure(
        "CHAMFER failed; originals unchanged. Specify first chamfer distance again:");
  }
  r.document->setEntitySelection({chamferId});
  return r.finishCommand("CHAMFER complete", true);
}

Reply takeChamferDistance(CommandRuntime& r, const std::string& token) {
  const std::optional<double> value = parseDouble(token);
  // The negated test refuses NaN as well as zero, negative and vanishingly small distances.
  if (!value || !(*value > 1e-9)) {
    return Reply::failure(r.step == 2 ? "Positive first chamfer distance:"
                                      : "Positive second chamfer distance:");
  }
  r.rememberNumber(*value);
  r.distances.push_back(*value);
  // From step 2 this leads to 3 and asks for the second distance; from step 3 it leads to 4 and
  // runs the chamfer.
  ++r.step;
  if (r.step == 3) return r.stepReply(false);
  return runChamfer(r);
}

Reply chamferToken(CommandRuntime& r, const std::string& token) {
  // Steps 0 and 1 take the objects, steps 2 and 3 the distances.
  if (r.step >= 2) return takeChamferDistance(r, token);
  if (std::optional<Reply> refused = takeObject(r, token, kChamferWords)) return *refused;
  return r.stepReply(false);
}

double filletRadius(const CommandRuntime& r) {
  const auto remembered = r.numericMemory.find("FILLET.radius");
  // The default applies until a radius is stored under this key.
  return remembered == r.numericMemory.end() ? kDefaultFilletRadius : remembered->second;
}

const char* yesNo(bool value) {
  return value ? "Yes" : "No";
}

bool runFilletKernel(CommandRuntime& r, const FilletOptions& options, FilletResult& result) {
  Document& drawing = *r.document;
  const std::uint64_t a = r.selectedEntityIds[0];
  const std::uint64_t b = r.selectedEntityIds[1];
  const std::optional<Vec2> pa = pickAt(r, 0);
  const std::optional<Vec2> pb = pickAt(r, 1);
  // Same order of tests as in runChamferKernel, and for the same reason: one polyline picked twice
  // must not reach the two-object branch.
  if (a == b) return filletPolylineVertex(drawing, a, options, pa, pb, result);
  if (isSegmentedOpenPolyline(drawing, a) || isSegmentedOpenPolyline(drawing, b)) {
    return filletWithPolyline(drawing.store, a, b, options, pa, pb, result);
  }
  return filletCurves(drawing.store, a, b, options, pa, pb, result);
}

Reply runFillet(CommandRuntime& r) {
  FilletOptions options;
  // Read when the fillet runs, so a radius changed between the two picks takes effect.
  options.radius = filletRadius(r);
  options.trim = r.filletTrim;
  options.join = r.filletJoin;
  FilletResult result;
  if (!runFilletKernel(r, options, result)) {
    // Drops the second object and its pick together to keep the two lists in step. With step back
    // at 1, the first object stands and the next object taken is a new second one.
    r.selectedEntityIds.pop_back();
    r.objectPicks.pop_back();
    r.step = 1;
    r.updatePrompt();
    return Reply::failure(
        "FILLET failed; source geometry unchanged. Select another second LINE/ARC:");
  }
  r.document->setEntitySelection({result.filletId});
  return r.finishCommand("FILLET complete | R=" + generalNumberText(options.radius, 12) +
                             " | Trim=" + yesNo(options.trim) + " | Join=" + yesNo(options.join),
                         true);
}

// TRIM and JOIN answers; No to trim also drops the join, Yes to join also trims, because a
// joined fillet is made from trimmed pieces.
bool setFilletFlag(CommandRuntime& r, const std::string& option, std::string_view answer) {
  // An answer that is not a yes or no word changes neither flag; the callers then ask again.
  const std::optional<bool> value = parseBoolWord(answer);
  if (!value) return false;
  if (option == "TRIM") {
    r.filletTrim = *value;
    // From Trim=Yes and Join=Yes, answering No to trim leaves both No; answering Yes to join then
    // sets both to Yes.
    if (!*value) r.filletJoin = false;
  } else {
    r.filletJoin = *value;
    if (*value) r.filletTrim = true;
  }
  return true;
}

// An empty result means the token is no option and filletToken should try it as an object. Any
// reply, refusal or not, means the token has been used up.
std::optional<Reply> filletOption(CommandRuntime& r, const std::string& token) {
  const std::string word = asciiUpperCopy(token);
  // A pending option claims the next token before option words are looked at. After RADIUS, the
  // word TRIM is therefore refused as a radius, and the question stays pending.
  if (r.pendingOption == "RADIUS") {
    const std::optional<double> radius = parseDouble(token);
    if (!radius || !(*radius > 0.0)) return Reply::failure(kRadiusRefusal);
    r.rememberNumber(*radius);
    r.pendingOption.clear();
    return r.stepReply(false);
  }
  if (r.pendingOption == "TRIM" || r.pendingOption == "JOIN") {
    if (!setFilletFlag(r, r.pendingOption, token)) {
      return Reply::failure(r.pendingOption + " [Yes/No]:");
    }
    r.pendingOption.clear();
    return r.stepReply(false);
  }
  if (word == "R" || word == "RADIUS" || word == "TRIM" || word == "JOIN") {
    // The short form is stored as the full word, so the pending test above needs only one
    // spelling.
    r.pendingOption = word == "R" ? "RADIUS" : word;
    return r.stepReply(false);
  }
  // The two keys cannot be mixed up: in "RADIUS=3" the character after R is not '=', so the key R
  // does not match.
  for (const char* key : {"RADIUS", "R"}) {
    if (const std::optional<std::string> value = inlineOptionValue(word, token, key)) {
      const std::optional<double> radius = parseDouble(*value);
      if (!radius || !(*radius > 0.0)) return Reply::failure(kRadiusRefusal);
      // Written directly under the key that filletRadius reads.
      r.numericMemory["FILLET.radius"] = *radius;
      return r.stepReply(false);
    }
  }
  for (const std::string key : {"TRIM", "JOIN"}) {
    // The upper-cased word is matched against the key, but the value is cut from the token as
    // typed: "trim=no" gives the key TRIM and the value "no".
    if (const std::optional<std::string> value = inlineOptionValue(word, token, key)) {
      if (!setFilletFlag(r, key, *value)) return Reply::failure(key + " [Yes/No]:");
      return r.stepReply(false);
    }
  }
  return std::nullopt;
}

Reply filletToken(CommandRuntime& r, const std::string& token) {
  // Options are tried ahead of objects on every call and do not move the step, so they may be
  // given before the first pick or between the two.
  if (std::optional<Reply> reply = filletOption(r, token)) return *reply;
  if (std::optional<Reply> refused = takeObject(r, token, kFilletWords)) return *refused;
  if (r.step == 1) return r.stepReply(false);
  return runFillet(r);
}

}  // namespace

bool isSegmentedOpenPolyline(const Document& document, std::uint64_t id) {
  const GeometryStore& store = document.store;
  if (!isPolylineKind(store, id)) return false;
  const std::optional<PathRecord> path = store.findPath(id);
  if (!path || path->closed != 0) return false;
  const std::size_t count = path->vertices.size();
  // Two vertices count as segmented only when the one segment between them is straight. A first
  // bulge of 0 gives true and 0.5 gives false, which leaves that arc to the line and arc kernels.
  // The first vertex is the one read because the segment starts there.
  return count > 2 || (count == 2 && std::abs(path->vertices.front().bulge) < 1e-12);
}

std::optional<std::string> inlineOptionValue(std::string_view optionForm,
                                             std::string_view valueForm, std::string_view key) {
  // The length test guards the index that follows. "R" alone is no match, while "R=" matches and
  // yields an empty value for the caller to judge.
  if (optionForm.size() <= key.size() || !optionForm.starts_with(key) ||
      optionForm[key.size()] != '=') {
    return std::nullopt;
  }
  // The option form is the value form upper-cased byte for byte, so offsets agree.
  return std::string(valueForm.substr(std::min(key.size() + 1, valueForm.size())));
}

void addChamferFilletSteps(BranchTable& table) {
  table["CHAMFER"].handleToken = chamferToken;
  table["FILLET"].handleToken = filletToken;
}

}  // namespace kv
