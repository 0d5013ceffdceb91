// HATCH, HATCHGENERATEBOUNDARY, EDGESRF, TWEENCURVE, SURFPATTERN, SURFPBR and the BOOLEAN
// commands: surfaces and curves made from selected geometry, and the material of a surface.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "commands/editing/tween_divide.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/immediate_commands.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "core/layers/layer_color_text.h"
#include "core/store/entity_records.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

constexpr const char* kSelectSurface = "Select Surface:";

// A single token does the whole command: it collects the objects into the runtime, and hatchHeld
// then works on whatever is held.
Reply hatchToken(CommandRuntime& r, const std::string& token) {
  if (!r.collectSelectionToken(token)) {
    return Reply::failure("Select Surface or closed curves (CURRENT recommended):");
  }
  return hatchHeld(r, "HATCH requires an editable Surface or closed POLYLINE/CURVE loops.");
}

Reply hatchBoundaryToken(CommandRuntime& r, const std::string& token) {
  if (!r.collectSelectionToken(token)) return Reply::failure(kSelectSurface);
  // The same prompt serves a token that collects nothing and the work on the held objects.
  return hatchBoundaryOfHeld(r, kSelectSurface);
}

Reply edgeSurfaceToken(CommandRuntime& r, const std::string& token) {
  if (!r.collectSelectionToken(token)) {
    return Reply::failure("Select connected edge curves (CURRENT recommended):");
  }
  return edgeSurfaceFromHeld(r, "EDGESRF requires a closed chain of connected edges.");
}

// TWEENCURVE

Reply tweenCurveToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  // The number of held ids, not the step, decides what the token means: with none or one held it
  // is a curve id, with two it is the count. An id is held only when the store finds it as a path
  // or a line.
  if (r.selectedEntityIds.size() < 2) {
    const std::optional<std::uint64_t> id = parseEntityId(token);
    if (!id || (!drawing.store.findPath(*id) && !drawing.store.findLine(*id))) {
      return Reply::failure("Select first/second curve id:");
    }
    r.selectedEntityIds.push_back(*id);
    return r.stepReply(false);
  }
  // The lower limit is written as a negated comparison so that a NaN is refused too. A count of
  // 3.7 passes and the cast cuts it to 3; 0.5 is refused.
  const std::optional<double> count = parseDouble(token);
  // Compared before the conversion: a count beyond the kernel's limit would make nothing, and
  // one beyond int would not convert at all.
  if (!count || !(*count >= 1.0) ||
      std::trunc(*count) > static_cast<double>(kMaxCurveEditEntities)) {
    return Reply::failure("Number of tween curves:");
  }
  // Remembered as typed, with its fraction, before the cast below.
  r.rememberNumber(*count);
  std::vector<std::uint64_t> curves = makeTweenCurves(
      drawing, r.selectedEntityIds[0], r.selectedEntityIds[1], static_cast<int>(*count));
  // Both curve ids stay held after this failure, so the next token is read as a count again.
  if (curves.empty()) return Reply::failure("TWEENCURVE failed.");
  // Fetched once, so that all new curves share the drawing's default style rather than that of
  // either source curve.
  const EntityStyle style = drawing.defaultEntityStyle();
  for (const std::uint64_t id : curves)
    drawing.store.setEntityStyle(id, style);
  // Counted before the move, because the vector's size cannot be relied on afterwards.
  const std::size_t made = curves.size();
  drawing.setEntitySelection(std::move(curves));
  return r.finishCommand("TWEENCURVE created " + std::to_string(made) + " curve(s)", true);
}

// SURFPATTERN and SURFPBR

// What the material steps build on: the material typed so far, else the surface's own, else the
// plain default.
SurfaceMaterial workingMaterial(const CommandRuntime& r) {
  // Fields that a command does not set are carried through from here. SURFPBR on a surface with an
  // image material changes the kind, color and parameters, but leaves imagePath and patternScale
  // as they were.
  if (r.pendingSurfaceAppearance) return *r.pendingSurfaceAppearance;
  return r.document->store.findSurfaceHatch(r.selectedEntityIds.front())
      .value_or(SurfaceMaterial{});
}

// The first token: a surface, collected, moves the command to its first value.
Reply takeSurface(CommandRuntime& r, const std::string& token) {
  // Only the first collected entity has its kind tested, and bindMaterial later writes to that one
  // alone.
  if (!r.collectSelectionToken(token) ||
      r.document->store.entityKind(r.selectedEntityIds.front()) !=
          static_cast<std::uint8_t>(EntityKind::kSurface)) {
    return Reply::failure(kSelectSurface);
  }
  r.step = 1;
  return r.stepReply(false);
}

// The next value taken: the material so far is kept for the following step.
Reply keepPending(CommandRuntime& r, const SurfaceMaterial& material, std::int32_t nextStep) {
  // Nothing is written to the surface yet; the values wait in the runtime until bindMaterial
  // stores them together.
  r.pendingSurfaceAppearance = material;
  r.step = nextStep;
  return r.stepReply(true);
}

// The one place where SURFPATTERN and SURFPBR write to the surface. It may have been removed since
// it was chosen, so a false result is reported and the command is not finished.
Reply bindMaterial(CommandRuntime& r, const SurfaceMaterial& material, std::string message) {
  if (!r.document->store.setSurfaceHatch(r.selectedEntityIds.front(), material)) {
    return Reply::failure("Surface no longer exists.");
  }
  return r.finishCommand(std::move(message), true);
}

Reply surfacePatternToken(CommandRuntime& r, const std::string& token) {
  if (r.selectedEntityIds.empty()) return takeSurface(r, token);
  SurfaceMaterial material = workingMaterial(r);
  if (r.step == 1) {
    if (token.empty()) return Reply::failure("Pattern image path required.");
    // Only the kind and the path change here. The path is kept as typed, without opening the
    // image.
    material.kind = kMaterialImage;
    material.imagePath = token;
    return keepPending(r, material, 2);
  }
  // An empty token accepts the scale that the working material already has, either the surface's
  // own or the default. A typed scale must be above zero, so 0 and NaN are refused.
  if (!token.empty()) {
    const std::optional<double> scale = parseDouble(token);
    if (!scale || !(*scale > 0.0)) return Reply::failure("Pattern scale must be positive:");
    r.rememberNumber(*scale);
    material.patternScale = *scale;
  }
  return bindMaterial(r, material, "Surface pattern bound: " + material.imagePath);
}

// A value of 0 to 1 for the material's parameter; the refusal is the step's prompt.
std::optional<double> unitValue(const std::string& token) {
  const std::optional<double> value = parseDouble(token);
  // Both ends are allowed: 0 and 1 pass, 1.01 does not. The negated range also refuses a NaN, for
  // which every comparison is false.
  if (!value || !(*value >= 0.0 && *value <= 1.0)) return std::nullopt;
  return value;
}

Reply surfacePbrToken(CommandRuntime& r, const std::string& token) {
  if (r.selectedEntityIds.empty()) return takeSurface(r, token);
  SurfaceMaterial material = workingMaterial(r);
  // Set on a local copy at each step. A refused token drops that copy, so the pending material
  // stays as the last accepted step left it.
  material.kind = kMaterialPhysicallyBased;
  switch (r.step) {
    case 1: {
      const std::optional<std::uint32_t> color = parseColorHex(token);
      if (!color) return Reply::failure("Base color #RRGGBB:");
      material.color = *color;
      return keepPending(r, material, 2);
    }
    case 2:
    // Two steps share this code. Step 2 writes params[0] and moves on to 3; step 3 writes
    // params[1] and moves on to 4, which the default case handles.
    case 3: {
      const bool metallic = r.step == 2;
      const std::optional<double> value = unitValue(token);
      if (!value) return Reply::failure(metallic ? "Metallic 0..1:" : "Roughness 0..1:");
      r.rememberNumber(*value);
      material.params[metallic ? 0 : 1] = *value;
      return keepPending(r, material, r.step + 1);
    }
    default:
      // An empty token keeps the string of the working material and still binds it, so this last
      // value is optional.
      if (!token.empty()) material.strings[0] = token;
      return bindMaterial(r, material,
                          "PBR material bound to Surface " + idText(r.selectedEntityIds.front()));
  }
}

// BOOLEAN1, BOOLEAN2 and BOOLEAN3 stay running until cancelled.
Reply booleanToken(CommandRuntime& r, const std::string&) {
  // The token is not read and no state changes. One handler can serve the three names because the
  // message takes the name from activeName.
  return Reply::failure(r.activeName +
                        " is registered; robust BRep boolean remains delegated to the "
                        "Rhino/openNURBS backend in this build.");
}

}  // namespace

void addSurfaceMaterialSteps(BranchTable& table) {
  table["HATCH"].handleToken = hatchToken;
  table["HATCHGENERATEBOUNDARY"].handleToken = hatchBoundaryToken;
  table["EDGESRF"].handleToken = edgeSurfaceToken;
  table["TWEENCURVE"].handleToken = tweenCurveToken;
  table["SURFPATTERN"].handleToken = surfacePatternToken;
  table["SURFPBR"].handleToken = surfacePbrToken;
  for (const char* name : {"BOOLEAN1", "BOOLEAN2", "BOOLEAN3"})
    table[name].handleToken = booleanToken;
}

}  // namespace kv
