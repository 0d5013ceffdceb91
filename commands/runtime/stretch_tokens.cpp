// STRETCH driven by tokens: objects by windows, polygons, ids or the current selection, then a
// base point and a second point, or a displacement, and the stretch itself, all or nothing.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "commands/runtime/block_edit_inverse.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/command_runtime.h"
#include "commands/selection/area_selection.h"
#include "commands/selection/hit_testing.h"
#include "commands/selection/polygon_selection.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;
using Polygons = std::vector<std::vector<Vec2>>;

// A cursor closer to the base than this gives no usable direction for a typed distance.
constexpr double kDirectDistanceMinimum = 1e-12;
// Results of stretchEntity that applyStretch tells apart; any other value is counted as unchanged.
constexpr int kStretchInvalidCoordinates = 3;
constexpr int kStretchChanged = 1;
constexpr int kStretchPartial = 2;

// One selected entity made ready for the stretch. The transform takes its stored coordinates to
// the world, and localDisplacement is the world displacement in stored coordinates. The regions
// pointer leads into the document's selection map, so that map must not change while the work list
// is in use.
struct StretchWork {
  std::uint64_t entityId = 0;
  AffineFunction2D transform;
  Vec2 localDisplacement;
  const Polygons* regions = nullptr;  // null: selected without an outline
};

bool isWindowKeyword(const std::string& word) {
  return word == "C" || word == "CROSSING" || word == "CP" || word == "CPOLYGON" || word == "W" ||
         word == "WINDOW";
}

// Null tells the caller that the object has no outline, and it is then moved whole instead of
// stretched.
const Polygons* regionsOf(const decltype(Document::entitySelectionPolygons)& map,
                          std::uint64_t id) {
  const auto found = map.find(id);
  return found == map.end() ? nullptr : &found->second;
}

// Several windows act as their union: a point inside one of them is enough.
bool anyRegionContains(const Polygons& regions, Vec2 point) {
  for (const std::vector<Vec2>& region : regions) {
    if (polygonContainsPoint(region, point)) return true;
  }
  return false;
}

}  // namespace

// Steps are -3 for polygon vertices, -1 and -2 for window corners, 0 for selecting, 1 for the base
// point, 2 for the second point and 4 for a displacement. The negative steps are handled first, so
// a window keyword is not recognised in the middle of a window.
CommandReply CommandRuntime::stretchToken(const std::string& token) {
  const std::string word = asciiUpperCopy(token);
  if (step == -3) return stretchPolygonToken(word);
  if (step == -1 || step == -2) return stretchCornerToken(token);
  if ((step == 0 || step == 1) && isWindowKeyword(word)) {
    // At the base point prompt a window keyword starts the selection afresh. At step 0 the new
    // window is merged with what is already selected.
    if (step == 1) {
      document->clearSelection();
      selectedEntityIds.clear();
      selectedBlockIds.clear();
    }
    polygonPoints.clear();
    crossingCorner.reset();
    // Everything but W and WINDOW crosses. Clearing stretchDirection makes this choice hold
    // whichever way the corners are drawn.
    stretchCrossing = word != "W" && word != "WINDOW";
    stretchDirection = false;
    step = word == "CP" || word == "CPOLYGON" ? -3 : -1;
    return stepReply(false);
  }
  if (step == 0) return stretchSelectToken(token, word);
  if (step == 1) {
    // Enter and D both skip the base point and go to step 4; other input must be a point.
    if (!word.empty() && word != "D" && word != "DISPLACEMENT") {
      const std::optional<Vec2> base = parseStretchPoint(token, lastPoint);
      if (!base) return Reply::failure("Specify base point or [Displacement]:");
      points.push_back(*base);
      lastPoint = *base;
      step = 2;
      return stepReply(false);
    }
    step = 4;
    return stepReply(false);
  }
  if (step == 4) {
    if (!token.empty()) {
      // The reference is the origin, so the point read is itself the displacement.
      const std::optional<Vec2> displacement = parseStretchPoint(token, Vec2{0.0, 0.0});
      if (!displacement) return Reply::failure("Enter displacement x,y or x,y,0:");
      return applyStretch(*displacement);
    }
    // Enter repeats the displacement that the last completed stretch saved. Both parts must be
    // present.
    const auto dx = numericMemory.find("STRETCH.dx");
    const auto dy = numericMemory.find("STRETCH.dy");
    if (dx == numericMemory.end() || dy == numericMemory.end()) {
      return Reply::failure("No previous displacement; enter x,y or x,y,0.");
    }
    return applyStretch({dx->second, dy->second});
  }
  // Step 2: the second point, a distance toward the cursor, or Enter for the base as the
  // displacement.
  const Vec2 base = points.empty() ? Vec2{} : points.front();
  // Enter uses the base point's own coordinates as the displacement: a base of (3, 4) moves by (3,
  // 4).
  if (token.empty()) return applyStretch(base);
  // A plain number is a distance from the base toward the cursor. With base (0, 0), cursor (3, 4)
  // and 10 typed, size is 5 and the displacement (6, 8); a negative number goes the other way.
  // With no cursor, or one on the base, the token is tried as a point instead.
  if (const std::optional<double> length = parseDouble(token); length && cursorPoint) {
    const Vec2 toward{cursorPoint->x - base.x, cursorPoint->y - base.y};
    const double size = std::hypot(toward.x, toward.y);
    if (size > kDirectDistanceMinimum) {
      return applyStretch({toward.x * *length / size, toward.y * *length / size});
    }
  }
  const std::optional<Vec2> second = parseStretchPoint(token, base);
  if (!second) {
    return Reply::failure("Specify second point (nonzero Z is not supported on this workplane):");
  }
  // Base (2, 1) and second point (5, 5) give (3, 4).
  return applyStretch({second->x - base.x, second->y - base.y});
}

CommandReply CommandRuntime::stretchPolygonToken(const std::string& word) {
  if (word == "U" || word == "UNDO") {
    // Undo with no vertices left does nothing and still succeeds.
    if (!polygonPoints.empty()) polygonPoints.pop_back();
    return stepReply(true);
  }
  if (!word.empty()) {
    // The previous vertex is the reference for the next one; the first vertex has none.
    const std::optional<Vec2> base =
        polygonPoints.empty() ? std::nullopt : std::optional<Vec2>(polygonPoints.back());
    const std::optional<Vec2> point = parseStretchPoint(word, base);
    if (!point) return Reply::failure("Specify polygon point:");
    polygonPoints.push_back(*point);
    return stepReply(true);
  }
  // Enter closes the polygon, and only now is its shape checked. The vertices are kept on refusal,
  // so U can take back the last ones.
  if (!isValidSelectionPolygon(polygonPoints)) {
    return Reply::failure("CPolygon requires three distinct points and a simple polygon.");
  }
  // stretchToken takes points.front() as the base, so points from before must go or one of them
  // would be used instead of the base picked next.
  points.clear();
  return applyStretchSelection(selectByPolygon(*document, polygonPoints));
}

CommandReply CommandRuntime::stretchCornerToken(const std::string& token) {
  const std::optional<Vec2> point = parseStretchPoint(token, crossingCorner);
  if (!point) return Reply::failure("Specify crossing corner:");
  // The first corner is only stored. It then serves as the reference for reading the second.
  if (step == -1) {
    crossingCorner = *point;
    step = -2;
    return stepReply(false);
  }
  const Vec2 first = *crossingCorner;
  // Two corners sharing an x or a y enclose nothing. The first corner is still kept at this point,
  // so another second corner can be given.
  if (point->x == first.x || point->y == first.y) {
    return Reply::failure("Crossing window must have nonzero area.");
  }
  // Without a keyword the drawing direction decides: from (10, 0) to (4, 5) runs left and crosses,
  // while from (10, 0) to (12, 5) it is a plain window.
  const bool crossing = stretchDirection ? point->x < first.x : stretchCrossing;
  Aabb2 box;
  box.expand(first);
  box.expand(*point);
  crossingCorner.reset();
  return applyStretchSelection(selectByBounds(*document, box, crossing));
}

// Step 0. The order of the tests matters: keywords first, then an existing entity id, then a
// point.
CommandReply CommandRuntime::stretchSelectToken(const std::string& token, const std::string& word) {
  Document& drawing = *document;
  if (word == "R" || word == "REMOVE" || word == "A" || word == "ADD") {
    // Changes no selection by itself; the mode applies to the windows and picks that follow.
    selectionMode = word.front() == 'R' ? kSelectionModeRemove : kSelectionModeAdd;
    return stepReply(false);
  }
  // Enter takes over the document's selection, whether it was made before the command or during
  // it, and moves on to the base point.
  if (word.empty() || word == "CURRENT") {
    selectedEntityIds = drawing.selectedEntities;
    selectedBlockIds = drawing.selectedInstances;
    if (selectedEntityIds.empty() && selectedBlockIds.empty()) {
      return Reply::failure("Select objects before pressing Enter.");
    }
    step = 1;
    return stepReply(false);
  }
  // Takes the selectable, editable entities and the instances placed directly under the block
  // being edited. The result goes through the same merge as a window, so in Remove mode ALL takes
  // objects away.
  if (word == "ALL") {
    BoundsSelection all;
    for (const std::uint64_t id : drawing.store.entityIds()) {
      if (drawing.isEntitySelectable(id) && drawing.isEntityEditable(id)) {
        all.entityIds.push_back(id);
      }
    }
    for (const std::uint64_t id :
         drawing.blocks.childInstances(drawing.activeBlockEditInstance())) {
      if (drawing.isInstanceSelectable(id)) all.instanceIds.push_back(id);
    }
    return applyStretchSelection(std::move(all));
  }
  // A number that names no existing entity is not an error yet; it is still tried as a point
  // below.
  if (const std::optional<std::uint64_t> id = parseEntityId(token);
      id && drawing.store.containsEntity(*id)) {
    BoundsSelection one;
    one.entityIds = {*id};
    return applyStretchSelection(std::move(one));
  }
  if (const std::optional<Vec2> point = parseStretchPoint(token, std::nullopt)) {
    crossingCorner = *point;
    // A point typed at the select prompt is the first corner of a window with no keyword, so the
    // step goes straight to -2 and the drawing direction chooses the kind.
    stretchDirection = true;
    step = -2;
    return stepReply(false);
  }
  return Reply::failure("Select objects or use Crossing/CPolygon.");
}

// Works in three parts: prepare each object and check its transforms, try the outlined entities,
// then write. The refusals all come before the writing part, so new checks belong above it too.
CommandReply CommandRuntime::applyStretch(Vec2 displacement) {
  Document& drawing = *document;
  if (!drawing.allEntitiesEditable(selectedEntityIds) ||
      !drawing.allInstancesUnlocked(selectedBlockIds)) {
    return Reply::failure(
        "STRETCH selection is locked/off/frozen; restore visibility/unlock before editing.");
  }
  const std::uint64_t edited = drawing.activeBlockEditInstance();
  // The identity when no block is being edited.
  const AffineFunction2D editedWorld =
      edited != 0 ? drawing.blocks.instanceWorldTransform(edited) : AffineFunction2D{};
  std::vector<StretchWork> work;
  for (const std::uint64_t id : selectedEntityIds) {
    StretchWork item;
    item.entityId = id;
    // An entity shown through a block being edited is stored in component coordinates, so the
    // component's placement applies first and the edited block's world transform second. Other
    // entities keep the identity, and their stored coordinates are world coordinates.
    if (const std::optional<std::uint64_t> componentId = blockEditComponentOf(drawing, id)) {
      const BlockComponent* component = drawing.blocks.findComponent(*componentId);
      item.transform = AffineFunction2D::compose(
          editedWorld, component ? component->placement : AffineFunction2D{});
    }
    const std::optional<AffineFunction2D> inverse = item.transform.inverse();
    if (!inverse) return Reply::failure("STRETCH: block transform is singular.");
    // Only the linear part is used, since a displacement has no position. In a block scaled by 2,
    // a world move of (10, 0) becomes (5, 0) in stored coordinates.
    item.localDisplacement = inverse->applyLinear(displacement);
    item.regions = regionsOf(drawing.entitySelectionPolygons, id);
    work.push_back(item);
  }
  std::vector<std::uint64_t> instancesToMove;
  for (const std::uint64_t id : selectedBlockIds) {
    // A block is not deformed: it moves whole when it has no outline or when its own origin, in
    // world coordinates, lies in one of its regions. Otherwise it stays put and is not counted in
    // the report.
    const Polygons* regions = regionsOf(drawing.instanceSelectionPolygons, id);
    if (!regions ||
        anyRegionContains(*regions, drawing.blocks.instanceWorldTransform(id).apply({0.0, 0.0}))) {
      instancesToMove.push_back(id);
    }
  }
  // Checked before any entity is written, so a missing block or a parent without an inverse stops
  // the command early. The move loop below uses findInstance without a null test because of this.
  for (const std::uint64_t id : instancesToMove) {
    const BlockInstance* instance = drawing.blocks.findInstance(id);
    if (!instance) return Reply::failure("STRETCH block no longer exists.");
    if (instance->parentInstanceId != 0 &&
        !drawing.blocks.instanceWorldTransform(instance->parentInstanceId).inverse()) {
      return Reply::failure("STRETCH parent block transform is singular.");
    }
  }
  // The regions are in world coordinates and the store asks about stored ones, so each point is
  // transformed before the test. The function refers to the item without owning it and reads its
  // regions, so the item must outlive it and have an outline.
  const auto insideTest = [](const StretchWork& item) {
    return std::function<bool(Vec2)>([&item](Vec2 local) {
      return anyRegionContains(*item.regions, item.transform.apply(local));
    });
  };
  // The trial pass, with false as the last argument. One entity with invalid coordinates rejects
  // the whole stretch; the pass below repeats the calls with true and counts the results.
  for (const StretchWork& item : work) {
    if (item.regions &&
        drawing.store.stretchEntity(item.entityId, insideTest(item), item.localDisplacement,
                                    false) == kStretchInvalidCoordinates) {
      return Reply::failure(
          "STRETCH rejected invalid geometry/source coordinates before changing objects.");
    }
  }
  const bool moves = displacement.x != 0.0 || displacement.y != 0.0;
  std::size_t changed = 0;
  std::size_t unchanged = 0;
  std::size_t partial = 0;
  for (const StretchWork& item : work) {
    // Outlined entities are stretched by the points inside their regions. Those without an outline
    // are translated whole, and with a zero displacement they count as unchanged.
    if (item.regions) {
      const int result = drawing.store.stretchEntity(item.entityId, insideTest(item),
                                                     item.localDisplacement, true);
      if (result == kStretchChanged) {
        ++changed;
      } else if (result == kStretchPartial) {
        ++partial;
      } else {
        ++unchanged;
      }
    } else if (moves && drawing.store.transformEntity(
                            item.entityId, Matrix3::translation(item.localDisplacement))) {
      ++changed;
    } else {
      ++unchanged;
    }
  }
  if (!moves) instancesToMove.clear();
  for (const std::uint64_t id : instancesToMove) {
    // An instance is placed relative to its parent, so the displacement is taken into the parent's
    // coordinates. One with no parent uses the world displacement as it is.
    const std::uint64_t parent = drawing.blocks.findInstance(id)->parentInstanceId;
    const AffineFunction2D parentWorld =
        parent != 0 ? drawing.blocks.instanceWorldTransform(parent) : AffineFunction2D{};
    // An instance under a parent that squashes space is passed over.
    const std::optional<AffineFunction2D> inverse = parentWorld.inverse();
    if (!inverse) continue;
    if (drawing.blocks.transformInstance(
            id, AffineFunction2D::translation(inverse->applyLinear(displacement)))) {
      ++changed;
    }
  }
  // Changed contents can alter the extents of the block being edited, so its definition's bounds
  // are worked out again.
  if (edited != 0) {
    if (const BlockInstance* instance = drawing.blocks.findInstance(edited)) {
      drawing.blocks.refreshDefinitionBounds(instance->definitionId, drawing);
    }
  }
  // Saved only once all checks have passed, so a rejected stretch does not replace the
  // displacement that Enter repeats at step 4.
  numericMemory["STRETCH.dx"] = displacement.x;
  numericMemory["STRETCH.dy"] = displacement.y;
  return finishCommand("STRETCH changed " + std::to_string(changed) + ", unchanged " +
                           std::to_string(unchanged) + ", unsupported partial objects " +
                           std::to_string(partial),
                       changed > 0);
}

}  // namespace kv
