// Evaluating SSGET for the LISP host and encoding the selection set it answers with.
#include "commands/selection/ssget/ssget.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "commands/selection/area_selection.h"
#include "commands/selection/bounds_selection.h"
#include "commands/selection/ssget/ssget_filter.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {
namespace {

// A failed call: nil, with the reason for whoever asked.
LispValue fail(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
  return {};
}

// Fills only the entity ids, so an _X selection never holds block instances or semantic leaves and
// cannot hit the refusal those cause under a filter.
BoundsSelection everySelectableEntity(Document& document) {
  BoundsSelection selection;
  for (const std::uint64_t id : document.store.entityIds()) {
    if (document.isEntitySelectable(id)) selection.entityIds.push_back(id);
  }
  return selection;
}

}  // namespace

std::string entityToken(std::uint64_t id) {
  return "KVENT:" + std::to_string(id);
}

std::string blockInstanceToken(std::uint64_t id) {
  return "KVBLOCK:" + std::to_string(id);
}

std::string semanticLeafToken(const DwgSemanticSelectionRef& leaf) {
  return "KVSEM:" + std::to_string(leaf.sourceId) + ":" + std::to_string(leaf.leafId);
}

LispValue makeSelectionSetTokenList(const BoundsSelection& selection) {
  std::vector<LispValue> items;
  // The extra item is the head symbol that marks the list as a selection set.
  items.reserve(1 + selection.entityIds.size() + selection.instanceIds.size() +
                selection.semanticRefs.size());
  items.push_back(LispValue::makeSymbol(kLispSelectionSetHead));
  for (const std::uint64_t id : selection.entityIds)
    items.push_back(LispValue::makeString(entityToken(id)));
  for (const std::uint64_t id : selection.instanceIds)
    items.push_back(LispValue::makeString(blockInstanceToken(id)));
  for (const DwgSemanticSelectionRef& leaf : selection.semanticRefs)
    items.push_back(LispValue::makeString(semanticLeafToken(leaf)));
  return LispValue::makeList(std::move(items));
}

std::string normalizeSsgetMode(const LispValue& value) {
  // This test is what lets the text be dereferenced below without a null check. The empty text it
  // returns matches no mode, so the caller reports an unsupported mode.
  if (value.kind() != LispKind::String && value.kind() != LispKind::Symbol) return {};
  std::string mode = asciiUpperCopy(*value.textOrNull());
  std::erase(mode, '_');
  return mode;
}

std::optional<LispPoint> lispPointArgument(const LispValue& value) {
  const std::optional<LispPoint> point = LispValue::asPoint(value);
  // Only x and y have to be finite. A NaN let through here would make the min and max that build
  // the selection box depend on argument order.
  if (!point || !std::isfinite(point->x) || !std::isfinite(point->y)) return std::nullopt;
  return point;
}

LispValue evaluateSsget(Document& document, const std::vector<LispValue>& arguments,
                        std::string* error) {
  // A nil answer has two meanings, told apart by this text: it stays empty when nothing was
  // selected and holds a reason when the call failed.
  if (error != nullptr) error->clear();
  if (arguments.empty())
    return fail(error, "interactive SSGET is not implemented; use _X, _W or _C");
  const std::string mode = normalizeSsgetMode(arguments[0]);
  BoundsSelection selection;
  const LispValue* filterValue = nullptr;
  if (mode == "X") {
    // The filter is the last argument whatever stands between it and the mode; arguments in
    // between are ignored.
    if (arguments.size() >= 2) filterValue = &arguments.back();
    selection = everySelectableEntity(document);
  } else if (mode == "W" || mode == "C") {
    if (arguments.size() < 3) return fail(error, "SSGET _W/_C requires two points");
    const std::optional<LispPoint> a = lispPointArgument(arguments[1]);
    const std::optional<LispPoint> b = lispPointArgument(arguments[2]);
    if (!a || !b) return fail(error, "SSGET _W/_C point argument is invalid");
    // The two points may be any opposite corners: (5,1) and (2,4) give the box from (2,1) to
    // (5,4). The mode letter alone decides between window and crossing, not the direction of the
    // points.
    const Aabb2 box{std::min(a->x, b->x), std::min(a->y, b->y), std::max(a->x, b->x),
                    std::max(a->y, b->y)};
    // With exactly three arguments the last one is the second point, so it must not be read as a
    // filter.
    if (arguments.size() > 3) filterValue = &arguments.back();
    selection = selectByBounds(document, box, mode == "C");
  } else {
    return fail(error, "unsupported SSGET mode: " + mode);
  }

  // A null filter value parses to the empty filter. Parsing comes before the empty-selection
  // check, so a malformed filter is reported even when nothing was selected.
  const SsgetFilter filter = parseSsgetFilter(filterValue);
  if (!filter.error.empty()) return fail(error, filter.error);
  if (!filter.typeNames.empty() || !filter.layerNames.empty()) {
    std::erase_if(selection.entityIds,
                  [&](std::uint64_t id) { return !document.matchesSsgetFilter(id, filter); });
    // Only entity ids can be tested against the filter. When blocks or leaves are present, the
    // whole call fails instead of returning them unfiltered or dropping them silently; the
    // filtered ids are local and are discarded.
    if (!selection.instanceIds.empty() || !selection.semanticRefs.empty()) {
      return fail(error,
                  "SSGET block/semantic filters are not implemented; refusing a partial selection");
    }
  }
  // Checked after filtering, so a filter that removes everything gives nil and not a list holding
  // only the head symbol.
  if (selection.entityIds.empty() && selection.instanceIds.empty() &&
      selection.semanticRefs.empty()) {
    return {};
  }
  return makeSelectionSetTokenList(selection);
}

}  // namespace kv
