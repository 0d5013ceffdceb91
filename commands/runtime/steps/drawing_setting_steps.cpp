// GRIDCENTER, PLANE, LTSCALE, CELTSCALE and CLIPPINGPLANE: drawing settings rather than
// geometry, each ending in one change.
#include <cmath>
#include <optional>
#include <string>

#include "commands/runtime/command_input.h"
#include "commands/runtime/number_text.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Token handlers that write settings straight onto the document and then finish the command. The
// grid center and the two linetype scales need one token. PLANE and CLIPPINGPLANE may need two:
// step 0 takes an origin through takeFirstPoint, and the next token is measured against that
// origin, read back from points.front(). Parsing and checks come before the writes, so a refused
// token leaves the settings as they were.
constexpr double kSmallestLinetypeScale = 1e-12;
// Compared with a squared length, so the shortest accepted direction is about 3.2e-8 units long.
constexpr double kSmallestDirectionSquared = 1e-15;

// The result is in radians, counter-clockwise from the x axis: (0, 4) gives about 1.571.
double angleOf(Vec2 direction) {
  return std::atan2(direction.y, direction.x);
}

Reply gridCenterToken(CommandRuntime& r, const std::string& token) {
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure("Specify new grid center:");
  r.document->gridOrigin = *point;
  return r.finishCommand(
      "Grid center updated to " + millimetreText(point->x) + ", " + millimetreText(point->y), true);
}

// LTSCALE and CELTSCALE: the named scale of the drawing.
Reply linetypeScaleToken(CommandRuntime& r, const std::string& token) {
  // One handler serves both scale commands, so the active command's name decides which field is
  // written and what the messages say.
  const bool global = r.activeName == "LTSCALE";
  const std::optional<double> value = parseDouble(token);
  // The negated comparison refuses zero, negative numbers and NaN, as well as the limit itself.
  if (!value || !(*value > kSmallestLinetypeScale)) {
    return Reply::failure(r.activeName + " must be a positive number:");
  }
  (global ? r.document->ltScale : r.document->celtScale) = *value;
  return r.finishCommand(r.activeName + " = " + millimetreText(*value), true);
}

Reply planeToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  if (r.step == 0) {
    const std::optional<std::uint64_t> id = parseEntityId(token);
    // A token that is no id, or an id that finds no line, is not an error here; it falls through
    // and is tried as the plane's origin.
    if (const std::optional<LineRecord> line = id ? drawing.store.findLine(*id) : std::nullopt) {
      // A ray keeps its direction where a line keeps its second point.
      drawing.gridOrigin = line->a;
      // A line from (2,3) to (2,7) gives the direction (0,4); a ray with b = (0,1) gives the same
      // angle without the subtraction.
      drawing.gridAngle = angleOf(line->isRay != 0 ? line->b : line->b - line->a);
      return r.finishCommand("PLANE aligned to line " + idText(*id), true);
    }
    return takeFirstPoint(r, token, "Select a line id or specify plane origin:");
  }
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure("Specify X-axis point:");
  const Vec2 origin = r.points.front();
  drawing.gridOrigin = origin;
  drawing.gridAngle = angleOf(*point - origin);
  return r.finishCommand("PLANE updated", true);
}

Reply clippingPlaneToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  if (r.step == 0) {
    // OFF is recognised only in place of the origin. It clears the enabled flag and leaves the
    // stored point and direction alone.
    if (asciiUpperCopy(token) == "OFF") {
      drawing.clipPlaneEnabled = 0;
      return r.finishCommand("CLIPPINGPLANE OFF", true);
    }
    return takeFirstPoint(r, token, "Specify clipping origin or OFF:");
  }
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure("Specify visible-side direction:");
  const Vec2 origin = r.points.front();
  const Vec2 direction = *point - origin;
  // This has to come before normalized, because a vector of almost no length has no usable
  // direction.
  if (!(lengthSquared(direction) > kSmallestDirectionSquared)) {
    return Reply::failure("Direction cannot be zero.");
  }
  drawing.clipPlaneEnabled = 1;
  drawing.clipPlanePoint = origin;
  // Only the direction counts, not how far away the point was: origin (1,1) and point (1,5) store
  // (0,1).
  drawing.clipPlaneDirection = normalized(direction);
  return r.finishCommand("CLIPPINGPLANE ON", true);
}

}  // namespace

void addDrawingSettingSteps(BranchTable& table) {
  table["GRIDCENTER"].handleToken = gridCenterToken;
  table["LTSCALE"].handleToken = linetypeScaleToken;
  table["CELTSCALE"].handleToken = linetypeScaleToken;
  table["PLANE"].handleToken = planeToken;
  table["CLIPPINGPLANE"].handleToken = clippingPlaneToken;
}

}  // namespace kv
