// Parsing SSGET filters and matching entities against them.
#include "commands/selection/ssget/ssget_filter.h"

#include <array>

#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "lisp/lisp_value.h"

namespace kv {
namespace {

constexpr std::string_view kWildcardCharacters = "*?[]~`@#";
// Group codes are compared as doubles and must match exactly, so 8 and 8.0 are the same group
// while 8.5 is refused.
constexpr double kTypeGroup = 0.0;
constexpr double kLayerGroup = 8.0;

// Filter entries that name a family of shapes the store keeps under one kind.
constexpr std::array<std::string_view, 4> kCurveShapes = {"ARC", "CIRCLE", "SPLINE", "ELLIPSE"};

// Entries are alternatives, and each may itself be a comma list: the entries "LINE,ARC" and "TEXT"
// together accept three names.
bool anyEntryContains(const std::vector<std::string>& entries, std::string_view name) {
  for (const std::string& entry : entries) {
    if (commaListContains(entry, name)) return true;
  }
  return false;
}

bool matchesTypeNames(const std::vector<std::string>& entries, std::string_view typeName) {
  if (anyEntryContains(entries, typeName)) return true;
  // The type name does not tell curve shapes apart, so naming one of them accepts every CURVE
  // entity: a filter of "ARC" also keeps circles.
  if (typeName == "CURVE") {
    for (const std::string_view shape : kCurveShapes) {
      if (anyEntryContains(entries, shape)) return true;
    }
  }
  return typeName == "LWPOLYLINE" && anyEntryContains(entries, "POLYLINE");
}

// The reason a clause is refused, or empty text after storing its value.
std::string parseClause(const LispValue& clause, SsgetFilter& filter) {
  const std::vector<LispValue>* items = clause.listOrNull();
  // The size is tested before the first item is read, because taking the front of an empty list is
  // undefined.
  if (items == nullptr || items->size() < 2 || items->front().kind() != LispKind::Number)
    return "Invalid SSGET filter clause";
  const double group = items->front().numberOr(-1.0);
  if (group != kTypeGroup && group != kLayerGroup)
    return "Unsupported SSGET filter group; supported: 0, 8";
  // A dotted pair is recognised as three items with the symbol "." in the middle, so (0 . "LINE")
  // and (0 "LINE") store the same value. Any other middle item, or a longer list, is refused.
  if (items->size() == 3) {
    const LispValue& middle = (*items)[1];
    if (middle.kind() != LispKind::Symbol || *middle.textOrNull() != ".")
      return "Invalid SSGET filter pair";
  } else if (items->size() != 2) {
    return "Invalid SSGET filter pair";
  }
  const LispValue& value = items->back();
  // The kind test has to come first, since it guards the dereference of the text pointer after it.
  if (value.kind() != LispKind::String || value.textOrNull()->empty())
    return "SSGET type/layer filter requires a string";
  const std::string& text = *value.textOrNull();
  if (text.find_first_of(kWildcardCharacters) != std::string::npos)
    return "SSGET wildcard filter is not implemented";
  (group == kTypeGroup ? filter.typeNames : filter.layerNames).push_back(asciiUpperCopy(text));
  return {};
}

}  // namespace

SsgetFilter parseSsgetFilter(const LispValue* filter) {
  SsgetFilter parsed;
  if (filter == nullptr || filter->isNil()) return parsed;
  const std::vector<LispValue>* clauses = filter->listOrNull();
  if (clauses == nullptr) {
    parsed.error = "SSGET filter must be a list";
    return parsed;
  }
  for (const LispValue& clause : *clauses) {
    // The clause parser appends to the name lists and reports through its return value. Names from
    // earlier clauses stay in the result when a later one fails, so callers must look at the error
    // before using the lists.
    parsed.error = parseClause(clause, parsed);
    if (!parsed.error.empty()) return parsed;
  }
  return parsed;
}

std::string ssgetEntityTypeName(const GeometryStore& store, std::uint64_t id) {
  switch (static_cast<EntityKind>(store.entityKind(id))) {
    case EntityKind::kLine:
      return "LINE";
    case EntityKind::kPolyline:
      return "LWPOLYLINE";
    case EntityKind::kCurve:
      return "CURVE";
    case EntityKind::kSurface:
      return "HATCH";
    case EntityKind::kPoint:
      return "POINT";
    case EntityKind::kDimension:
      return "DIMENSION";
    case EntityKind::kText: {
      const TextRecord* text = store.textRecord(id);
      // A text entity whose record is not found still answers as TEXT.
      return text != nullptr && text->isMText != 0 ? "MTEXT" : "TEXT";
    }
    default:
      return "ENTITY";
  }
}

bool commaListContains(std::string_view list, std::string_view name) {
  const std::string wanted = asciiUpperCopy(name);
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // A trailing comma leaves the start at the list's length, where substr is still valid and
    // yields one last empty item. For "A,B" the items are "A" from 0 and "B" from 2, and the
    // missing second comma ends the loop.
    const std::string_view item = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (asciiUpperCopy(item) == wanted) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

bool Document::matchesSsgetFilter(std::uint64_t id, const SsgetFilter& filter) const {
  // Type and layer conditions must both hold, while the names within one condition are
  // alternatives. An empty list puts no condition on its side.
  if (!filter.typeNames.empty() &&
      !matchesTypeNames(filter.typeNames, ssgetEntityTypeName(store, id))) {
    return false;
  }
  if (filter.layerNames.empty()) return true;
  // The name stays empty when the entity has no style or its layer is not found. It then equals
  // only an empty list item, such as the one after the comma in "WALLS,".
  std::string layerName;
  if (const EntityStyle* style = store.entityStyle(id)) {
    if (const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(style->layerId)))
      layerName = asciiUpperCopy(layer->name);
  }
  return anyEntryContains(filter.layerNames, layerName);
}

}  // namespace kv
