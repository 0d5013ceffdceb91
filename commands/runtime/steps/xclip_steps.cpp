// XCLIP: the clip boundary of one placed external reference, set as a rectangle, a polygon, a
// closed polyline or the reference's extents, or switched, inverted or deleted.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/runtime/command_input.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/xref_clip.h"
#include "core/clip/xclip_boundary.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Values of r.step while XCLIP runs. Steps 3 and 5 both wait for the opposite corner with one
// point stored; 5 is used when the first corner was typed straight at the option or type prompt.
enum XclipStepNumber : std::int32_t {
  kClipOptionStep = 0,
  kClipBoundaryTypeStep = 1,
  kClipFirstCornerStep = 2,
  kClipOppositeCornerStep = 3,
  kClipPolygonStep = 4,
  kClipDirectCornerStep = 5,
  kClipPolylineStep = 6,
};

constexpr const char* kNoStoredBoundary = "XCLIP has no stored boundary.";

// Matches exactly, with no prefixes, against a word already in upper case. An empty candidate in
// the list stands for Enter.
bool isWord(const std::string& word, std::initializer_list<const char*> words) {
  for (const char* candidate : words) {
    if (word == candidate) return true;
  }
  return false;
}

Reply moveTo(CommandRuntime& r, std::int32_t step) {
  r.step = step;
  return r.stepReply(false);
}

// Runs while no block is selected. The id must name an existing instance that is also an external
// reference, so an ordinary block is refused.
Reply takeXclipTarget(CommandRuntime& r, const std::string& token) {
  const Document& drawing = *r.document;
  const std::optional<std::uint64_t> id = parseEntityId(token);
  if (!id || !drawing.blocks.findInstance(*id) || !drawing.isXrefInstance(*id)) {
    return Reply::failure("XCLIP: select one XREF block by click or enter its instance ID:");
  }
  return r.acceptBlockPick(*id);
}

// Turning the clip on or off keeps its polygon and inversion. It is refused when fewer than three
// points are stored, since there is then nothing to switch.
Reply switchClip(CommandRuntime& r, std::uint64_t target, bool on) {
  if (!r.document->setXrefClipEnabled(target, on)) return Reply::failure(kNoStoredBoundary);
  return r.finishCommand(on ? "XCLIP ON" : "XCLIP OFF", true);
}

Reply invertClip(CommandRuntime& r, std::uint64_t target) {
  Document& drawing = *r.document;
  if (!drawing.toggleXrefClipInverted(target)) return Reply::failure(kNoStoredBoundary);
  // The clip is read back after the toggle so that the message tells the state now stored, not an
  // assumed one.
  const XclipBoundary* clip = drawing.blocks.instanceClip(target);
  return r.finishCommand(
      std::string("XCLIP inverse ") + (clip && clip->inverted != 0 ? "ON" : "OFF"), true);
}

Reply deleteClip(CommandRuntime& r, std::uint64_t target) {
  // Deleting means storing a disabled, uninverted clip with no points. ON, OFF and Invert need at
  // least three stored points, so they are refused afterwards until a new boundary is set.
  if (!r.document->setXrefClip(target, false, false, {})) {
    return Reply::failure("XCLIP boundary deletion failed.");
  }
  return r.finishCommand("XCLIP boundary deleted", true);
}

// The extents become a world polygon and take the same path as a drawn boundary, so a reset also
// leaves the clip enabled and not inverted.
Reply resetClip(CommandRuntime& r, std::uint64_t target) {
  const ClipBoundaryDraft extents = xclipBoundaryFromExtents(*r.document, target);
  if (extents.valid == 0) return Reply::failure("XCLIP: XREF extents unavailable.");
  return r.applyXclipBoundary(extents.polygon, "extents");
}

// The boundary type, or a point typed as the first corner of a rectangle.
Reply boundaryType(CommandRuntime& r, const std::string& token, const std::string& word,
                   std::uint64_t target) {
  // Enter means rectangular only at the type step. At the option step clipOption has already taken
  // Enter as New.
  if (isWord(word, {"RECTANGULAR", "RECTANGLE", "R"}) ||
      (r.step == kClipBoundaryTypeStep && word.empty())) {
    return moveTo(r, kClipFirstCornerStep);
  }
  if (isWord(word, {"POLYGONAL", "POLYGON", "P"})) {
    // polygonVertex appends to this list, so points left from earlier input would become vertices
    // of the new boundary.
    r.points.clear();
    return moveTo(r, kClipPolygonStep);
  }
  if (isWord(word, {"SELECT POLYLINE", "SELECTPOLYLINE", "SELECT", "S"})) {
    return moveTo(r, kClipPolylineStep);
  }
  if (isWord(word, {"INVERT", "I"})) return invertClip(r, target);
  // Keywords are tried first, and only what matches none of them is read as a point. The point
  // replaces the whole list, so oppositeCorner finds it at front().
  if (const std::optional<Vec2> corner = r.readPoint(token)) {
    r.points = {*corner};
    r.lastPoint = *corner;
    return moveTo(r, kClipDirectCornerStep);
  }
  return Reply::failure(
      "XCLIP: choose New/ON/OFF/Delete/Invert, or Rectangular/Polygonal/Select polyline:");
}

// Step 0. The order matters: what is not an option here falls through to boundaryType, so P at
// this prompt starts a polygon without New being entered first.
Reply clipOption(CommandRuntime& r, const std::string& token, const std::string& word,
                 std::uint64_t target) {
  if (word == "OFF") return switchClip(r, target, false);
  if (word == "ON") return switchClip(r, target, true);
  if (isWord(word, {"DELETE", "D"})) return deleteClip(r, target);
  if (word == "RESET") return resetClip(r, target);
  if (isWord(word, {"INVERT", "I"})) return invertClip(r, target);
  if (isWord(word, {"", "NEW", "N"})) return moveTo(r, kClipBoundaryTypeStep);
  return boundaryType(r, token, word, target);
}

// Serves both corner steps and needs the first corner in points. On a refusal that corner and the
// step are kept, so only the opposite corner has to be given again.
Reply oppositeCorner(CommandRuntime& r, const std::string& token, std::uint64_t target) {
  const std::optional<Vec2> corner = r.readPoint(token);
  if (!corner) return Reply::failure("XCLIP: specify opposite rectangular corner:");
  const ClipBoundaryDraft rectangle = xclipRectangleBoundary(target, r.points.front(), *corner);
  // Corners (2, 3) and (2, 7) have width 0 and are refused; (5, 7) and (2, 3) pass, since the
  // order of the corners does not matter.
  if (rectangle.valid == 0) {
    return Reply::failure("XCLIP: rectangle needs positive width and height.");
  }
  r.lastPoint = *corner;
  return r.applyXclipBoundary(rectangle.polygon, "rectangular");
}

Reply polygonVertex(CommandRuntime& r, const std::string& token, const std::string& word) {
  if (isWord(word, {"CLOSE", "C", ""})) {
    // Closing too early keeps the vertices entered so far, and more can be added.
    if (r.points.size() < 3) return Reply::failure("XCLIP polygon needs at least three vertices.");
    // applyXclipBoundary takes a span, which only views its points. The local copy keeps them
    // alive and unchanged whatever happens to the command's own list.
    const std::vector<Vec2> polygon = r.points;
    return r.applyXclipBoundary(polygon, "polygonal");
  }
  const std::optional<Vec2> vertex = r.readPoint(token);
  if (!vertex) return Reply::failure("XCLIP: specify polygon vertex or [Close]:");
  // Checked before the push, so the list never grows past the limit. Close still works when it is
  // full.
  if (r.points.size() >= kMaxXclipVertices) {
    return Reply::failure("XCLIP polygon vertex limit reached.");
  }
  r.points.push_back(*vertex);
  r.lastPoint = *vertex;
  return r.stepReply(false);
}

// The polyline only supplies points. The clip is stored from a copy of them without the polyline's
// id, so later edits to the polyline do not move the boundary.
Reply boundaryPolyline(CommandRuntime& r, const std::string& token) {
  const Document& drawing = *r.document;
  const std::optional<std::uint64_t> id = parseEntityId(token);
  if (!id || !drawing.store.containsEntity(*id)) {
    return Reply::failure("XCLIP: select a closed polyline by click or ID:");
  }
  const PathRecord* path = drawing.store.pathRecord(*id);
  if (!path || path->closed == 0) {
    return Reply::failure("XCLIP: boundary object must be a closed polyline.");
  }
  const std::vector<Vec2> polygon = drawing.store.copyPathPoints(*id);
  return r.applyXclipBoundary(polygon, "selected polyline");
}

// The target comes before any step: until a block is selected, each token is read as a reference
// id. After that r.step picks the handler.
Reply xclipToken(CommandRuntime& r, const std::string& token) {
  if (r.selectedBlockIds.empty()) return takeXclipTarget(r, token);
  const std::uint64_t target = r.selectedBlockIds.front();
  // Looked up again on each token, because the instance may have been removed since it was picked.
  if (!r.document->blocks.findInstance(target)) {
    return Reply::failure("XCLIP target no longer exists.");
  }
  const std::string word = asciiUpperCopy(token);
  switch (r.step) {
    // The option and type steps get the raw token as well as the upper-case word: the word is
    // matched against keywords and the token is parsed as a point.
    case kClipOptionStep:
      return clipOption(r, token, word, target);
    case kClipBoundaryTypeStep:
      return boundaryType(r, token, word, target);
    case kClipFirstCornerStep:
      if (const std::optional<Vec2> corner = r.readPoint(token)) {
        r.points = {*corner};
        r.lastPoint = *corner;
        return moveTo(r, kClipOppositeCornerStep);
      }
      return Reply::failure("XCLIP: specify first rectangular corner:");
    case kClipOppositeCornerStep:
    case kClipDirectCornerStep:
      return oppositeCorner(r, token, target);
    case kClipPolygonStep:
      return polygonVertex(r, token, word);
    case kClipPolylineStep:
      return boundaryPolyline(r, token);
    default:
      return Reply::failure("XCLIP: invalid state.");
  }
}

}  // namespace

// The common end of all ways to draw a boundary. The polygon is in world coordinates, and
// setXrefClipWorld turns it into the reference's own.
CommandReply CommandRuntime::applyXclipBoundary(std::span<const Vec2> polygon,
                                                const std::string& label) {
  if (selectedBlockIds.empty()) {
    return CommandReply::failure("XCLIP: select one XREF block by click or enter its instance ID:");
  }
  // This entry is only a trial to see whether the polygon makes a usable clip, and is then
  // dropped. setXrefClip stores the boundary from the transformed points, so the generation 1
  // given here goes nowhere.
  const XclipBoundary entry = makeClipStackEntry(true, false, polygon, 1);
  if (entry.state != kXclipEnabled || entry.polygon.size() < 3) {
    return CommandReply::failure("XCLIP: boundary requires at least three non-collinear points.");
  }
  if (!document->setXrefClipWorld(selectedBlockIds.front(), polygon)) {
    return CommandReply::failure("XCLIP: failed to transform boundary into XREF coordinates.");
  }
  return finishCommand("XCLIP " + label + " boundary updated", true);
}

void addXclipSteps(BranchTable& table) {
  table["XCLIP"].handleToken = xclipToken;
}

}  // namespace kv
