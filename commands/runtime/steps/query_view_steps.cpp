// FIND, SELCOLOR, AREA, ANGLE, DIMANGLE, BOUNDINGBOX and BGCOLOR: commands that search,
// measure, select by colour, set the view background, or draw one object from a selection.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/editing/measurement.h"
#include "commands/runtime/block_edit_inverse.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/immediate_commands.h"
#include "commands/runtime/line_angle.h"
#include "commands/runtime/number_text.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "commands/selection/color_layer_selection.h"
#include "core/layers/layer_color_text.h"
#include "core/store/entity_records.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/ostrelin64_text_index.h"

namespace kv {
namespace {

using Reply = CommandReply;

// DIMSTYLE takes precisions up to 8; a drawing restored with more is written with 8.
constexpr std::uint32_t kMaxAnglePrecision = 8;

// FIND

// The name FIND matches a kind by; other kinds have none.
std::string_view findKindName(std::uint8_t kind) {
  // The names are in capitals because the query is upper-cased before it is compared. The empty
  // name for other kinds cannot match, since findToken refuses an empty token.
  switch (static_cast<EntityKind>(kind)) {
    case EntityKind::kLine:
      return "LINE";
    case EntityKind::kPolyline:
      return "POLYLINE";
    case EntityKind::kCurve:
      return "CURVE";
    case EntityKind::kSurface:
      return "SURFACE";
    case EntityKind::kPoint:
      return "POINT";
    case EntityKind::kDimension:
      return "DIMENSION";
    case EntityKind::kText:
      return "TEXT";
    default:
      return "";
  }
}

// The ascending ids of the drawing's TEXT entities holding the token, when the text index can
// answer; empty when it cannot, and the texts are then searched one by one.
std::optional<std::vector<std::uint64_t>> indexedTextHits(Document& drawing,
                                                          const std::string& token) {
  // The index is made on the first search and kept with the drawing, so later searches reuse it.
  if (!drawing.findIndex) drawing.findIndex = std::make_shared<Ostrelin64TextIndex>();
  std::vector<std::uint64_t> hits;
  // The refresh runs before the lookup so that the index is brought up to the drawing's present
  // state. If either call fails, the partial hits are dropped and the caller falls back to reading
  // each text.
  if (!drawing.findIndex->refresh(drawing) || !drawing.findIndex->find(token, hits)) {
    return std::nullopt;
  }
  return hits;
}

// One match is enough, tried in the order layer name, kind name, id and text content. Layer and
// kind names match on any part and in either case, while the id must equal the whole token.
bool findMatches(Document& drawing, std::uint64_t id, const std::string& token,
                 const std::string& query,
                 const std::optional<std::vector<std::uint64_t>>& textHits) {
  const EntityStyle style = drawing.store.entityStyleOrDefault(id);
  if (const LayerRecord* layer = drawing.layers.findById(static_cast<std::uint32_t>(style.layerId));
      layer && asciiUpperCopy(layer->name).find(query) != std::string::npos) {
    return true;
  }
  const std::uint8_t kind = drawing.store.entityKind(id);
  // A part of the name counts, so LINE finds polylines as well as lines.
  if (findKindName(kind).find(query) != std::string_view::npos) return true;
  if (std::to_string(id) == token) return true;
  if (kind != static_cast<std::uint8_t>(EntityKind::kText)) return false;
  // The binary search depends on the index giving its ids in ascending order. When the index
  // answered, the text itself is not read again.
  if (textHits) return std::binary_search(textHits->begin(), textHits->end(), id);
  const TextRecord* text = drawing.store.textRecord(id);
  return text && asciiUpperCopy(text->text).find(query) != std::string::npos;
}

Reply findToken(CommandRuntime& r, const std::string& token) {
  if (token.empty()) return Reply::failure("Find object/layer/block/text:");
  Document& drawing = *r.document;
  const std::string query = asciiUpperCopy(token);
  // The index is asked once before the loop, and every entity is then checked against that one
  // answer.
  const std::optional<std::vector<std::uint64_t>> textHits = indexedTextHits(drawing, token);
  std::vector<std::uint64_t> matches;
  for (const std::uint64_t id : drawing.store.entityIds()) {
    // Entities that cannot be selected are skipped, except those that blockEditComponentOf
    // recognises.
    if (!drawing.isEntitySelectable(id) && !blockEditComponentOf(drawing, id)) continue;
    if (findMatches(drawing, id, token, query, textHits)) matches.push_back(id);
  }
  // The count is taken before the list is moved into the selection, since a moved-from vector no
  // longer gives a dependable size.
  const std::size_t entityCount = matches.size();
  drawing.setEntitySelection(std::move(matches));
  if (drawing.semanticStore) {
    drawing.selectedSemantic = drawing.semanticStore->findText(token);
  } else {
    // Without a semantic store the old imported selection is emptied, so earlier hits are neither
    // left selected nor added to the count below.
    drawing.selectedSemantic.clear();
  }
  return r.finishCommand(
      "FIND: " + std::to_string(entityCount + drawing.selectedSemantic.size()) + " object(s)",
      false);
}

// SELCOLOR

constexpr const char* kUnresolvedColor = "Could not resolve the selected object's display color.";

Reply selectImportedByColor(CommandRuntime& r) {
  Document& drawing = *r.document;
  // front() needs a non-empty list; selColorToken calls this only when imported objects are
  // selected. The search also has to come before clearSelection, because its reference is part of
  // the selection.
  std::optional<ColorSelectionResult> result =
      selectSemanticByResolvedColor(drawing, drawing.selectedSemantic.front());
  if (!result) return Reply::failure(kUnresolvedColor);
  drawing.clearSelection();
  drawing.selectedSemantic = std::move(result->selection.semanticRefs);
  return r.finishCommand(std::to_string(drawing.selectedSemantic.size()) +
                             " imported object(s) selected for " + formatColorHex(result->color),
                         false);
}

Reply selColorToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  const std::string word = asciiUpperCopy(token);
  const bool current = word.empty() || word == "CURRENT";
  // Imported objects come first: with Enter or CURRENT they supply the reference even if drawing
  // entities are selected too. A typed id goes past this test.
  if (current && !drawing.selectedSemantic.empty()) return selectImportedByColor(r);
  std::optional<std::uint64_t> reference;
  if (current) {
    // Exactly one selected entity can serve as reference. With two or more the choice would be
    // unclear, so the command asks for one.
    if (drawing.selectedEntities.size() == 1) reference = drawing.selectedEntities.front();
  } else if (const std::optional<std::uint64_t> id = parseEntityId(token);
             id && drawing.store.containsEntity(*id)) {
    reference = *id;
  }
  if (!reference) return Reply::failure("Select one reference object:");
  std::optional<ColorSelectionResult> result = selectByResolvedColor(drawing, *reference);
  if (!result) return Reply::failure(kUnresolvedColor);
  std::vector<std::uint64_t> matches = std::move(result->selection.entityIds);
  // The message is built while matches still holds its ids, because the list is moved into the
  // selection below.
  std::string message = selectionCountText(matches) + " for " + formatColorHex(result->color);
  drawing.clearSelection();
  drawing.setEntitySelection(std::move(matches));
  return r.finishCommand(std::move(message), false);
}

// AREA

Reply areaToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  // Enter closes the polygon once three points are held. With fewer it falls through to the
  // selection cases below.
  if (token.empty() && r.points.size() >= 3) {
    const double area = polygonArea(r.points);
    drawing.lastArea = area;
    return r.finishCommand("Area: " + squareMetreText(area) + " (Ctrl+V to place text)", false);
  }
  if (r.selectedEntityIds.empty()) {
    // An id is tried before a point, so a number that names an existing entity selects it. A
    // number with no such entity goes on to the other readings.
    const std::optional<std::uint64_t> id = parseEntityId(token);
    if (id && drawing.store.containsEntity(*id)) {
      r.selectedEntityIds = {*id};
    } else if (asciiUpperCopy(token) == "CURRENT") {
      r.selectedEntityIds = drawing.selectedEntities;
    } else if (const std::optional<Vec2> point = r.readPoint(token)) {
      // Each point is added to the polygon and becomes the last point, and the command goes on
      // until Enter.
      r.points.push_back(*point);
      r.lastPoint = *point;
      return r.stepReply(true);
    } else if (token.empty() && !drawing.selectedEntities.empty()) {
      r.selectedEntityIds = drawing.selectedEntities;
    } else {
      return Reply::failure("Select closed object, or specify polygon points:");
    }
  }
  // Reached with an empty list when CURRENT was typed while nothing was selected; front() below
  // needs at least one id.
  if (r.selectedEntityIds.empty()) return Reply::failure("AREA needs at least three points.");
  return objectArea(r, r.selectedEntityIds.front());
}

// ANGLE and DIMANGLE

Reply angleToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  // The first two accepted tokens only store lines. The angle is worked out on the call after
  // them, whose token is the text point for DIMANGLE and is not read for ANGLE.
  if (r.selectedEntityIds.size() < 2) {
    const std::optional<std::uint64_t> id = parseEntityId(token);
    // findLine refuses ids of other kinds as well as unknown ones, so only lines enter the list.
    // The length of the list picks which prompt is shown.
    if (!id || !drawing.store.findLine(*id)) {
      return Reply::failure(r.selectedEntityIds.empty() ? "Select first LINE id:"
                                                        : "Select second LINE id:");
    }
    r.selectedEntityIds.push_back(*id);
    return r.stepReply(false);
  }
  const std::optional<double> degrees =
      angleBetweenLines(drawing.store, r.selectedEntityIds[0], r.selectedEntityIds[1]);
  if (!degrees) return Reply::failure("ANGLE requires two non-zero LINE entities.");
  // The limit is applied before the cast to int: a stored precision of 12 gives 8 decimals, and 2
  // stays 2.
  const int precision = static_cast<int>(std::min(drawing.dimStyle.precision, kMaxAnglePrecision));
  const std::string angleText = fixedNumberText(*degrees, precision) + " deg";
  // Both commands share the handler up to here. ANGLE only reports the figure, while DIMANGLE goes
  // on to place it.
  if (r.activeName == "ANGLE") return r.finishCommand("Angle: " + angleText, false);
  std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure("Specify angular dimension text point:");
  // The result is a plain text entity holding the finished figure, so it does not follow later
  // changes to the two lines.
  const std::uint64_t id =
      drawing.store.addText(*point, angleText, drawing.dimStyle.textHeight, 0.0,
                            drawing.defaultEntityStyle(), drawing.textFont, 0, 0.0, 1.2);
  drawing.setEntitySelection({id});
  return r.finishCommand("DIMANGLE created " + idText(id), true);
}

// BOUNDINGBOX

Reply boundingBoxToken(CommandRuntime& r, const std::string& token) {
  // Objects already held are used at once and the token is not read; otherwise the token must
  // supply the selection.
  if (r.selectedEntityIds.empty() && !r.collectSelectionToken(token)) {
    return Reply::failure("Select objects [CURRENT]:");
  }
  return boundingBoxOfHeld(r);
}

// BGCOLOR

std::optional<std::uint32_t> backgroundByName(const std::string& word) {
  // Words are compared whole and in capitals. backgroundToken upper-cases its token first, so
  // "dark" works as well as "DARK".
  if (word == "DARK" || word == "DEFAULT") return 0x232323;
  if (word == "BLACK") return 0x000000;
  if (word == "WHITE") return 0xFFFFFF;
  if (word == "PAPER" || word == "WARM") return 0xF4F1E9;
  return std::nullopt;
}

Reply backgroundToken(CommandRuntime& r, const std::string& token) {
  std::optional<std::uint32_t> color = parseColorHex(token);
  // Names are tried only after the token failed to read as a hex colour.
  if (!color) color = backgroundByName(asciiUpperCopy(token));
  if (!color) return Reply::failure("BGCOLOR [Dark/Black/White/Paper/#RRGGBB]:");
  // The mask keeps the low 24 bits, two hex digits each for red, green and blue, and drops
  // anything above them.
  r.document->viewportBackground = *color & 0xFFFFFFu;
  return r.finishCommand("Viewport background: " + formatColorHex(*color), true);
}

}  // namespace

void addQueryViewSteps(BranchTable& table) {
  table["FIND"].handleToken = findToken;
  table["SELCOLOR"].handleToken = selColorToken;
  table["AREA"].handleToken = areaToken;
  table["ANGLE"].handleToken = angleToken;
  // The same handler serves ANGLE and DIMANGLE and tells them apart by r.activeName, so renaming
  // the ANGLE key needs a matching change in angleToken.
  table["DIMANGLE"].handleToken = angleToken;
  table["BOUNDINGBOX"].handleToken = boundingBoxToken;
  table["BGCOLOR"].handleToken = backgroundToken;
}

}  // namespace kv
