/*
 * Writes the JSON answers of the read tools from the document, the xref rows or the call's
 * arguments. The text is appended straight to one string instead of going through a value tree, so
 * members appear in the order of the calls. One small builder places all commas, which leaves each
 * answer function to pair its own brackets and keys. Answers that cannot be refused return plain
 * text; those that depend on arguments return a result holding either the text or a reason.
 */
#include "mcp/internal/read_answers.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/editing/measurement.h"
#include "document/document.h"
#include "mcp/json_writer.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

// Builds one object or array member by member; keys keep the order they are written in.
class AnswerText {
 public:
  // separate runs before the flag is set: it writes the comma owed for this member, and the flag
  // then spares the value one. After open('{'), key("id").number(7).key("on").boolean(true) yields
  // {"id":7,"on":true once the second value is written.
  AnswerText& key(std::string_view name) {
    separate();
    appendJsonQuoted(name, text_);
    text_.push_back(':');
    pendingValue_ = true;
    return *this;
  }
  // Written as integer digits, never through a double, so 64-bit ids above 2^53 keep their exact
  // value.
  AnswerText& number(std::uint64_t value) { return raw(std::to_string(value)); }
  AnswerText& real(double value) {
    separate();
    writeJsonNumber(value, text_);
    return *this;
  }
  AnswerText& boolean(bool value) { return raw(value ? "true" : "false"); }
  AnswerText& string(std::string_view value) {
    separate();
    appendJsonQuoted(value, text_);
    return *this;
  }
  // The text goes in unescaped, so it must already be one complete JSON value. Free text belongs
  // in string, which quotes it.
  AnswerText& raw(std::string_view json) {
    separate();
    text_ += json;
    return *this;
  }
  // The comma belongs to the enclosing container, so separate must run before first_ is reset for
  // the new one.
  AnswerText& open(char bracket) {
    separate();
    text_.push_back(bracket);
    first_ = true;
    return *this;
  }
  AnswerText& close(char bracket) {
    text_.push_back(bracket);
    // The closed container is itself an element of its parent, so whatever follows needs a comma.
    // This lets a single flag serve any nesting depth without a stack: after "[{}" the next
    // open('{') writes ",{". It also covers an empty container, where first_ would otherwise still
    // be true.
    first_ = false;
    return *this;
  }
  // Moves the text out, so the builder is finished after this call.
  std::string take() { return std::move(text_); }

 private:
  // A comma before every element but the first, and none between a key and its value.
  void separate() {
    if (pendingValue_) {
      pendingValue_ = false;
      return;
    }
    if (!first_) text_.push_back(',');
    first_ = false;
  }

  std::string text_;
  bool first_ = true;
  bool pendingValue_ = false;
};

// The kind arrives as a raw byte. A value without a case here still gives a valid answer, with the
// type "unknown".
std::string_view entityTypeName(std::uint8_t kind) {
  switch (static_cast<EntityKind>(kind)) {
    case EntityKind::kLine:
      return "line";
    case EntityKind::kPolyline:
      return "polyline";
    case EntityKind::kCurve:
      return "curve";
    case EntityKind::kLegacyHatch:
      return "legacy_hatch";
    case EntityKind::kSurface:
      return "surface";
    case EntityKind::kPoint:
      return "point";
    case EntityKind::kDimension:
      return "dimension";
    case EntityKind::kText:
      return "text";
    default:
      return "unknown";
  }
}

std::string_view xrefStatusName(std::uint8_t status) {
  switch (status) {
    case kMcpXrefUnresolved:
      return "unresolved";
    case kMcpXrefResolved:
      return "resolved";
    case kMcpXrefMissing:
      return "missing";
    case kMcpXrefCycle:
      return "cycle";
    case kMcpXrefInvalid:
      return "invalid";
    case kMcpXrefLoadFailed:
      return "load_failed";
    default:
      return "unknown";
  }
}

void idList(AnswerText& out, const std::vector<std::uint64_t>& ids) {
  out.open('[');
  for (const std::uint64_t id : ids)
    out.number(id);
  out.close(']');
}

}  // namespace

std::string documentInfoAnswer(const Document& document) {
  // The document holds the registry weakly, so it may be gone. The locked pointer keeps it alive
  // until the answer is written.
  const std::shared_ptr<XrefRegistry> registry = document.xrefRegistryWeak.lock();
  AnswerText out;
  out.open('{');
  out.key("entities").number(document.store.entityIndex.size());
  out.key("layers").number(document.layers.records().size());
  out.key("block_definitions").number(document.blocks.definitions().size());
  out.key("block_instances").number(document.blocks.instances().size());
  // Counts the registry's sources while a registry exists, otherwise the nodes of the document's
  // own xref tree.
  out.key("xrefs").number(registry ? registry->sources().size() : document.xrefTree.nodes.size());
  out.key("current_layer").number(document.layers.currentLayerId());
  out.key("geometry_revision").number(document.store.changeCount);
  out.key("ctb_enabled").boolean(document.plotStyles.enabled);
  return out.close('}').take();
}

std::string selectionAnswer(const Document& document) {
  AnswerText out;
  out.open('{');
  out.key("entities");
  idList(out, document.selectedEntities);
  out.key("blocks");
  idList(out, document.selectedInstances);
  // Semantic selections are reported as a count, without ids, unlike the two lists above.
  out.key("semantic_count").number(document.selectedSemantic.size());
  return out.close('}').take();
}

// A document without layer records gives "[]".
std::string layersAnswer(const Document& document) {
  AnswerText out;
  out.open('[');
  for (const LayerRecord& layer : document.layers.records()) {
    out.open('{');
    out.key("id").number(layer.id);
    out.key("name").string(layer.name);
    out.key("color").number(layer.color);
    out.key("linetype").string(layer.linetype);
    out.key("on").boolean(layer.isOn);
    out.key("frozen").boolean(layer.isFrozen);
    out.key("locked").boolean(layer.isLocked);
    out.key("plottable").boolean(layer.isPlottable);
    out.close('}');
  }
  return out.close(']').take();
}

McpReadResult entityAnswer(Document& document, const McpReadArguments& arguments) {
  if (!arguments.entityId) return readRefusal("get_entity requires entity id");
  const std::uint64_t id = *arguments.entityId;
  // Unknown ids are refused here, before style, bounds and kind are looked up for them.
  if (!document.store.entityIndex.contains(id)) return readRefusal("get_entity: entity not found");
  const EntityStyle style = document.store.entityStyleOrDefault(id);
  const Aabb2 bounds = document.store.entityBounds(id);
  AnswerText out;
  out.open('{');
  out.key("id").number(id);
  out.key("type").string(entityTypeName(document.store.entityKind(id)));
  out.key("layer").number(static_cast<std::uint32_t>(style.layerId));
  // Keeps the low 24 bits and drops whatever is above them: 0xFF102030 is written as 1056816,
  // which is 0x102030.
  out.key("color").number(style.color & 0xFFFFFFu);
  // The key leaves its value pending, so this bracket gets no comma. The close after max_y ends
  // the inner object, and the one in the return ends the answer.
  out.key("bounds").open('{');
  out.key("min_x").real(bounds.minX);
  out.key("min_y").real(bounds.minY);
  out.key("max_x").real(bounds.maxX);
  out.key("max_y").real(bounds.maxY);
  out.close('}');
  return readAnswer(out.close('}').take());
}

// Works from rows the caller has gathered and needs no document; they are written in the order
// given.
std::string xrefsAnswer(const std::vector<McpXrefEntry>& rows) {
  AnswerText out;
  out.open('[');
  for (const McpXrefEntry& row : rows) {
    out.open('{');
    out.key("id").number(row.id);
    out.key("parent").number(row.parent);
    out.key("source").number(row.source);
    out.key("name").string(row.name);
    out.key("path").string(row.path);
    out.key("status").string(xrefStatusName(row.status));
    out.key("overlay").boolean(row.overlay);
    out.key("loaded").boolean(row.loaded);
    out.key("visible").boolean(row.visible);
    out.key("locked").boolean(row.locked);
    out.key("clean_authority").boolean(row.cleanAuthority);
    out.close('}');
  }
  return out.close(']').take();
}

McpReadResult distanceAnswer(const McpReadArguments& arguments) {
  if (!arguments.firstPoint || !arguments.secondPoint) {
    return readRefusal("measure_distance requires two points");
  }
  const double dx = arguments.secondPoint->x - arguments.firstPoint->x;
  const double dy = arguments.secondPoint->y - arguments.firstPoint->y;
  // Differences of 3 and 4 give 5 here. With both at 1e200 the squares become infinite and hypot
  // returns about 1.41e200. Points at x = -1e308 and x = 1e308 already have an infinite
  // difference, so both attempts fail and the call is refused. A NaN coordinate is refused by the
  // same test, which matters because JSON has no form for either value.
  double distance = std::sqrt(dx * dx + dy * dy);
  // The squares overflow long before the distance does; hypot finds those, only a distance
  // beyond the number range (or a difference that already overflowed) is refused.
  if (!std::isfinite(distance)) distance = std::hypot(dx, dy);
  if (!std::isfinite(distance)) return readRefusal("measure_distance: distance overflows");
  AnswerText out;
  out.open('{').key("distance").real(distance);
  return readAnswer(out.close('}').take());
}

McpReadResult areaAnswer(const Document& document, const McpReadArguments& arguments) {
  if (!arguments.entityId) return readRefusal("measure_area requires entity id");
  // An empty result is the one failure signal here, so the refusal cannot say whether the id or
  // the shape was the cause.
  const std::optional<double> area = closedObjectArea(document, *arguments.entityId);
  if (!area) return readRefusal("measure_area: entity has no measurable closed area");
  AnswerText out;
  out.open('{').key("area").real(*area);
  return readAnswer(out.close('}').take());
}

}  // namespace kv
