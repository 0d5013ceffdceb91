/*
 * Turns the JSON arguments of a tool call into typed values, refusing bad input with a message for
 * the client. Two entry points, one for read tools and one for command tools, pick the expected
 * members by tool name and build on the small readers for ids, points and strings. Those readers
 * return nothing for a missing member and for one of the wrong type alike, so the callers word the
 * error. No state is kept between calls.
 */
#include "mcp/argument_mappers.h"

#include <cmath>

namespace kv {
namespace {

// Beyond this a double can no longer tell neighbouring integers apart: 2^53 + 1 is read as 2^53,
// so an id could silently name another object.
constexpr double kLargestExactInteger = 9007199254740991.0;  // 2^53 - 1

// Null for both a missing value and one that is not an object, so callers need a single test.
const JsonValue::Object* objectOf(const JsonValue* value) {
  return value ? std::get_if<JsonValue::Object>(&value->data) : nullptr;
}

// Always false, so that a caller can set the message and fail in one return statement.
bool refuse(std::string& error, std::string_view message) {
  error = message;
  return false;
}

// One element of "inputs"; false with the message for the first fault.
bool mapInput(const JsonValue& element, McpCommandInput& input, std::string& error) {
  if (!objectOf(&element)) return refuse(error, "each input must be an object");
  const std::optional<std::string_view> kind = jsonStringMember(&element, "kind");
  if (!kind) return refuse(error, "input.kind is required");
  if (*kind == "token") {
    const std::optional<std::string_view> text = jsonStringMember(&element, "value");
    if (!text) return refuse(error, "token input requires string value");
    input.kind = kMcpInputToken;
    input.text = *text;
    return true;
  }
  if (*kind == "point") {
    // The coordinates sit beside kind in the same object, as in {"kind":"point","x":1,"y":2}.
    const std::optional<Vec2> point = jsonPoint(&element);
    if (!point) return refuse(error, "point input requires finite x and y");
    input.kind = kMcpInputPoint;
    input.point = *point;
    return true;
  }
  if (*kind == "block") {
    const std::optional<std::uint64_t> id = jsonNonNegativeInteger(JsonValue::find(&element, "id"));
    if (!id) return refuse(error, "block input requires integer id");
    input.kind = kMcpInputBlock;
    input.blockId = *id;
    return true;
  }
  if (*kind == "entity") {
    const std::optional<std::uint64_t> id = jsonNonNegativeInteger(JsonValue::find(&element, "id"));
    if (!id) return refuse(error, "entity input requires integer id");
    input.kind = kMcpInputEntity;
    input.entityId = *id;
    // A missing pick is fine, but one that is present must be a valid point. hasPick keeps "no
    // pick" apart from a pick at 0,0.
    if (const JsonValue* pick = JsonValue::find(&element, "pick")) {
      const std::optional<Vec2> point = jsonPoint(pick);
      if (!point) return refuse(error, "entity pick requires x and y");
      input.pickPoint = *point;
      input.hasPick = true;
    }
    return true;
  }
  return refuse(error, "unsupported input.kind");
}

}  // namespace

// 7.0 gives 7, while 7.5, -1 and the string "7" give nothing.
std::optional<std::uint64_t> jsonNonNegativeInteger(const JsonValue* value) {
  const double* number = value ? std::get_if<double>(&value->data) : nullptr;
  // All of these tests must precede the cast, since converting a double that is not finite or does
  // not fit the integer type is undefined.
  if (!number || !std::isfinite(*number) || *number < 0 || std::floor(*number) != *number ||
      *number > kLargestExactInteger) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*number);
}

// Other members are ignored, which lets a point input carry its kind in the same object.
std::optional<Vec2> jsonPoint(const JsonValue* value) {
  if (!objectOf(value)) return std::nullopt;
  const JsonValue* x = JsonValue::find(value, "x");
  const JsonValue* y = JsonValue::find(value, "y");
  const double* xNumber = x ? std::get_if<double>(&x->data) : nullptr;
  const double* yNumber = y ? std::get_if<double>(&y->data) : nullptr;
  if (!xNumber || !yNumber || !std::isfinite(*xNumber) || !std::isfinite(*yNumber))
    return std::nullopt;
  return Vec2{*xNumber, *yNumber};
}

std::optional<std::string_view> jsonStringMember(const JsonValue* value, std::string_view key) {
  const JsonValue* member = JsonValue::find(value, key);
  const std::string* text = member ? std::get_if<std::string>(&member->data) : nullptr;
  if (!text) return std::nullopt;
  // The view points into the JSON value's own string, so it is valid only while that value lives
  // unchanged.
  return std::string_view(*text);
}

bool mapReadToolArguments(std::string_view name, const JsonValue* arguments, McpReadArguments& out,
                          std::string& error) {
  if (arguments && !objectOf(arguments)) return refuse(error, "arguments must be an object");
  // These tools take no arguments; members that are given anyway are ignored.
  if (name == "get_document_info" || name == "get_selection" || name == "get_layers" ||
      name == "query_xrefs") {
    return true;
  }
  if (name == "get_entity" || name == "measure_area") {
    out.entityId = jsonNonNegativeInteger(JsonValue::find(arguments, "entity"));
    if (!out.entityId) return refuse(error, "entity must be a non-negative integer id");
    return true;
  }
  if (name == "measure_distance") {
    // Both points are stored before the check, so after a refusal out may hold one of them. Use
    // out only when the result is true.
    out.firstPoint = jsonPoint(JsonValue::find(arguments, "a"));
    out.secondPoint = jsonPoint(JsonValue::find(arguments, "b"));
    if (!out.firstPoint || !out.secondPoint)
      return refuse(error, "measure_distance requires a={x,y} and b={x,y}");
    return true;
  }
  // A new read tool needs its own branch above, or its calls end here.
  return refuse(error, "read tool argument mapper missing");
}

bool mapCommandInputs(std::string_view name, const JsonValue* arguments,
                      std::vector<McpCommandInput>& inputs, std::string& error) {
  inputs.clear();
  if (arguments && !objectOf(arguments)) return refuse(error, "arguments must be an object");
  // select_entities takes a plain array of ids, and each becomes an entity input without a pick,
  // so the bridge sees the same input type for every write tool. Duplicates are kept here and
  // removed in the selection preview.
  if (name == "select_entities") {
    const JsonValue* entities = JsonValue::find(arguments, "entities");
    const JsonValue::Array* list =
        entities ? std::get_if<JsonValue::Array>(&entities->data) : nullptr;
    if (!list) return refuse(error, "select_entities requires entities array");
    for (const JsonValue& element : *list) {
      const std::optional<std::uint64_t> id = jsonNonNegativeInteger(&element);
      if (!id) {
        // Drops the ids already converted, so a refusal leaves no partial list behind.
        inputs.clear();
        return refuse(error, "entities must contain integer native ids");
      }
      McpCommandInput input;
      input.kind = kMcpInputEntity;
      input.entityId = *id;
      inputs.push_back(input);
    }
    return true;
  }
  const JsonValue* given = JsonValue::find(arguments, "inputs");
  // Leaving inputs out is valid and gives an empty list, for a command that needs no answers.
  if (!given) return true;
  const JsonValue::Array* list = std::get_if<JsonValue::Array>(&given->data);
  if (!list) return refuse(error, "inputs must be an array");
  // 256 inputs pass and 257 are refused, before anything is reserved or converted.
  if (list->size() > kMcpMaxCommandInputs) return refuse(error, "too many command inputs");
  inputs.reserve(list->size());
  for (const JsonValue& element : *list) {
    McpCommandInput input;
    if (!mapInput(element, input, error)) {
      inputs.clear();
      return false;
    }
    inputs.push_back(std::move(input));
  }
  return true;
}

}  // namespace kv
