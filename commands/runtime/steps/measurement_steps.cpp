// LENGTH, SECTIONMOMENT and DIM: one entity measured, and for the last two the measurement
// placed as a text or an aligned dimension.
#include <numbers>
#include <optional>
#include <span>
#include <string>

#include "commands/runtime/immediate_commands.h"
#include "commands/runtime/number_text.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "core/store/entity_records.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Measures an entity held in the selection and reports the figure or places it in the drawing.
// LENGTH needs one token. SECTIONMOMENT goes by r.textBuffer: while it is empty a token selects
// the object, and once it holds text the next token places that text. DIM goes by the selection:
// the first accepted token picks the entity and the next one gives the placement. Whatever is
// placed becomes the drawing's new selection.
constexpr std::uint8_t kAlignedDimension = 1;

Reply lengthToken(CommandRuntime& r, const std::string& token) {
  if (!r.collectSelectionToken(token)) return Reply::failure("Select curve/entity:");
  // Only the first held entity is measured, even when the token collected several.
  const double length = r.document->curveLength(r.selectedEntityIds.front());
  return r.finishCommand("Length: " + millimetreText(length), false);
}

Reply placeSectionText(CommandRuntime& r, const std::string& token) {
  std::optional<Vec2> point = r.readPoint(token);
  // Enter takes the pointer position, if there is one. Other text that is no point is refused and
  // not replaced by the pointer.
  if (!point && token.empty()) point = r.cursorPoint;
  if (!point) return Reply::failure("Specify section-properties text insertion point:");
  Document& drawing = *r.document;
  // The drawing keeps its text rotation in degrees while the store is given radians, so 90 is
  // passed as about 1.5708.
  const std::uint64_t id = drawing.store.addText(*point, r.textBuffer, drawing.textHeight,
                                                 drawing.textRotation * std::numbers::pi / 180.0,
                                                 drawing.defaultEntityStyle(), drawing.textFont, 1,
                                                 drawing.mtextWidth, drawing.textLineSpacing);
  drawing.setEntitySelection({id});
  return r.finishCommand("SECTIONMOMENT text placed " + idText(id), true);
}

Reply sectionMomentToken(CommandRuntime& r, const std::string& token) {
  // The text is tested first because the selection is still held at this stage; testing the
  // selection first would never reach the placement.
  if (!r.textBuffer.empty()) return placeSectionText(r, token);
  // With objects already held the token is not read, so a selection made beforehand is used as it
  // stands.
  if (r.selectedEntityIds.empty() && !r.collectSelectionToken(token)) {
    return Reply::failure("Select one closed POLYLINE/CURVE or Surface:");
  }
  return heldSectionMoment(r);
}

// The two points DIM measures: a line's ends, else a path's first and last point. The refusal
// when the entity has none.
std::optional<Reply> measuredEnds(const Document& drawing, std::uint64_t id, Vec2& first,
                                  Vec2& last) {
  // Lines and paths are read through different store calls, so the kind decides which one is used.
  if (drawing.store.entityKind(id) == static_cast<std::uint8_t>(EntityKind::kLine)) {
    const std::optional<LineRecord> line = drawing.store.findLine(id);
    // A ray keeps its direction where a line keeps its end: it has no length to dimension.
    if (!line || line->isRay != 0) return Reply::failure("Invalid line.");
    first = line->a;
    last = line->b;
    return std::nullopt;
  }
  const std::span<const Vec2> points = drawing.store.pathPoints(id);
  // Two points are the least that give a distance. This also covers an entity that has no path
  // points.
  if (points.size() < 2) return Reply::failure("Invalid curve.");
  first = points.front();
  last = points.back();
  return std::nullopt;
}

Reply dimToken(CommandRuntime& r, const std::string& token) {
  // The empty selection marks the first stage; the step number set below is not read in this
  // handler.
  if (r.selectedEntityIds.empty()) {
    if (!r.collectSelectionToken(token)) return Reply::failure("Select LINE/POLYLINE/CURVE:");
    r.step = 1;
    return r.stepReply(false);
  }
  std::optional<Vec2> placement = r.readPoint(token);
  if (!placement) return Reply::failure("Specify dimension placement point:");
  Document& drawing = *r.document;
  const std::uint64_t measured = r.selectedEntityIds.front();
  Vec2 first;
  Vec2 last;
  // An empty result is the success case here: it means first and last were filled in. A value is
  // the refusal to hand back.
  if (std::optional<Reply> refusal = measuredEnds(drawing, measured, first, last)) {
    return *refusal;
  }
  // The dimension takes the style of the entity it measures, not the drawing's default style.
  const std::uint64_t id = drawing.store.addDimension(
      first, last, *placement, drawing.store.entityStyleOrDefault(measured), kAlignedDimension, 0.0,
      "Standard", "", DimensionMetadata{});
  drawing.setEntitySelection({id});
  // The figure is the straight distance between the two ends and not the length along a path:
  // points (0,0), (10,0), (10,10) give about 14.14, where the path itself is 20 long if its
  // segments are straight.
  return r.finishCommand(
      "DIM created " + idText(id) + " (" + millimetreText(distance(first, last)) + ")", true);
}

}  // namespace

void addMeasurementSteps(BranchTable& table) {
  table["LENGTH"].handleToken = lengthToken;
  table["SECTIONMOMENT"].handleToken = sectionMomentToken;
  table["DIM"].handleToken = dimToken;
}

}  // namespace kv
