/*
 * Holds the fixed table of tools and builds from it the list a client is shown. Each row's id
 * selects both its description and its input schema, so table and switches must be changed
 * together. The commit and discard tools have no row; they are appended when the list is built,
 * commit only with permission. Both variants of the list are built once and copied for each
 * request.
 */
#include "mcp/tool_registry.h"

#include <string>

#include "mcp/json_writer.h"

namespace kv {

// Ids equal row positions: 0 to 6 read, 7 selects, 8 to 16 run commands. The last field names the
// command and stays empty for the other tools. Inserting a row in the middle would shift the ids
// that mcpToolDescription and schemaOf rely on.
const std::array<McpToolRecord, 17> McpToolRegistry = {{
    {0, "get_document_info", 0, 1, 0, kMcpReadTool, {}},
    {1, "get_selection", 0, 1, 0, kMcpReadTool, {}},
    {2, "get_layers", 0, 1, 0, kMcpReadTool, {}},
    {3, "get_entity", 0, 1, 0, kMcpReadTool, {}},
    {4, "query_xrefs", 0, 1, 0, kMcpReadTool, {}},
    {5, "measure_distance", 0, 1, 0, kMcpReadTool, {}},
    {6, "measure_area", 0, 1, 0, kMcpReadTool, {}},
    {7, "select_entities", 1, 1, 1, kMcpSelectionTool, {}},
    {8, "set_current_layer", 1, 1, 1, kMcpCommandTool, "LAYER"},
    {9, "create_layer", 1, 1, 1, kMcpCommandTool, "LAYERADD"},
    {10, "move", 1, 1, 1, kMcpCommandTool, "MOVE"},
    {11, "rotate", 1, 1, 1, kMcpCommandTool, "ROTATE"},
    {12, "mirror", 1, 1, 1, kMcpCommandTool, "MIRROR"},
    {13, "offset", 1, 1, 1, kMcpCommandTool, "OFFSET"},
    {14, "join", 1, 1, 1, kMcpCommandTool, "JOIN"},
    {15, "arraycurve", 1, 1, 1, kMcpCommandTool, "ARRAYCURVE"},
    {16, "planarsrf", 1, 1, 1, kMcpCommandTool, "PLANARSRF"},
}};

// Compares names exactly, including case, and returns a copy of the row. The commit and discard
// tools are not found here, so a caller must handle them separately.
std::optional<McpToolRecord> findMcpTool(std::string_view name) {
  for (const McpToolRecord& record : McpToolRegistry) {
    if (record.name == name) return record;
  }
  return std::nullopt;
}

std::string_view mcpToolDescription(const McpToolRecord& record) {
  // Only the low byte selects the text; the present ids, 0 to 16, pass through unchanged. Ids from
  // 8 up share the default text, so a new command tool needs no case here.
  switch (record.id & 0xFF) {
    case 0:
      return "Read deterministic document counts, current layer, revision and CTB state.";
    case 1:
      return "Read the current native entity/block selection.";
    case 2:
      return "List document layers and their visibility/lock/plot properties.";
    case 3:
      return "Read one native entity's type, layer/style and world bounds by id.";
    case 4:
      return "List XREF placements from the clean XrefRegistry authority when available.";
    case 5:
      return "Measure Euclidean model-space distance between two points.";
    case 6:
      return "Measure a closed native entity/surface area by entity id.";
    case 7:
      return "Preview replacement of the session entity selection. No geometry mutation occurs "
             "until commit policy permits it.";
    default:
      return "Create a detached deterministic preview through Kalvenor CommandRuntime. Supply the "
             "command prompt sequence as typed inputs; the live document is unchanged until "
             "commit_preview.";
  }
}

std::string_view mcpCommitPreviewDescription() {
  return "Commit one previously detached preview. This tool exists only when the Kalvenor host "
         "was started with explicit commit permission.";
}

std::string_view mcpDiscardPreviewDescription() {
  return "Discard a detached preview without changing the live document.";
}

namespace {

JsonValue jsonText(std::string_view value) {
  return JsonValue(std::string(value));
}

JsonValue typeSchema(std::string_view type) {
  return makeJsonObject({{"type", jsonText(type)}});
}

// The bound tells the client what to send; nothing here checks a value against it. Entity and
// block ids use 0, preview ids use 1.
JsonValue integerSchema(double minimum) {
  return makeJsonObject({{"minimum", JsonValue(minimum)}, {"type", jsonText("integer")}});
}

JsonValue constSchema(std::string_view value) {
  return makeJsonObject({{"const", jsonText(value)}});
}

JsonValue names(std::initializer_list<std::string_view> keys) {
  JsonValue::Array list;
  for (const std::string_view key : keys)
    list.push_back(jsonText(key));
  return JsonValue(std::move(list));
}

// A closed object schema; an empty required list leaves the member out.
JsonValue objectSchema(JsonValue::Object properties,
                       std::initializer_list<std::string_view> required) {
  // Every object schema here is made through this function, so nested points and command inputs
  // also refuse unlisted members.
  JsonValue schema = makeJsonObject({{"additionalProperties", JsonValue(false)},
                                     {"properties", JsonValue(std::move(properties))},
                                     {"type", jsonText("object")}});
  // Required names are written in the order the caller lists them, and each should also appear
  // among the properties, since a closed object could otherwise never satisfy the schema.
  if (required.size() != 0) addJsonMember(schema, "required", names(required));
  return schema;
}

JsonValue toolEntry(std::string_view name, std::string_view description, JsonValue schema) {
  // The schema is moved in; an initializer list would copy it.
  JsonValue::Object entry;
  entry.emplace("description", jsonText(description));
  entry.emplace("inputSchema", std::move(schema));
  entry.emplace("name", jsonText(name));
  return JsonValue(std::move(entry));
}

JsonValue schemaOf(const McpToolRecord& record) {
  switch (record.id) {
    case 3:
    case 6:
      return mcpEntityIdSchema();
    case 5:
      return mcpDistanceSchema();
    case 7:
      return mcpSelectEntitiesSchema();
    default:
      // Reached by the read tools without arguments and by all commands: id 4 gets the empty
      // schema, id 10 the command inputs. A new read tool with an id above 7 would be given the
      // command schema unless it had its own case.
      return record.id > 7 ? mcpCommandInputsSchema() : mcpEmptyObjectSchema();
  }
}

}  // namespace

JsonValue mcpEmptyObjectSchema() {
  return objectSchema({}, {});
}

JsonValue mcpEntityIdSchema() {
  return objectSchema({{"entity", integerSchema(0)}}, {"entity"});
}

JsonValue mcpPointSchema() {
  return objectSchema({{"x", typeSchema("number")}, {"y", typeSchema("number")}}, {"x", "y"});
}

JsonValue mcpDistanceSchema() {
  return objectSchema({{"a", mcpPointSchema()}, {"b", mcpPointSchema()}}, {"a", "b"});
}

JsonValue mcpSelectEntitiesSchema() {
  // No minimum length is set, so an empty list fits the schema.
  const JsonValue list = makeJsonObject({{"items", integerSchema(0)}, {"type", jsonText("array")}});
  return objectSchema({{"entities", list}}, {"entities"});
}

// A command's inputs form one array whose items are told apart by their "kind" constant.
JsonValue mcpCommandInputsSchema() {
  const JsonValue token = objectSchema(
      {{"kind", constSchema("token")}, {"value", typeSchema("string")}}, {"kind", "value"});
  const JsonValue point = objectSchema(
      {{"kind", constSchema("point")}, {"x", typeSchema("number")}, {"y", typeSchema("number")}},
      {"kind", "x", "y"});
  // "pick" is listed but not required, so an entity may be given by id alone.
  const JsonValue entity = objectSchema(
      {{"id", integerSchema(0)}, {"kind", constSchema("entity")}, {"pick", mcpPointSchema()}},
      {"kind", "id"});
  const JsonValue block =
      objectSchema({{"id", integerSchema(0)}, {"kind", constSchema("block")}}, {"kind", "id"});
  // oneOf demands exactly one match. The four kind constants differ, so
  // {"kind":"point","x":1,"y":2} fits the point branch and no other.
  const JsonValue items = makeJsonObject({{"oneOf", makeJsonArray({token, point, entity, block})}});
  const JsonValue inputs = makeJsonObject({{"items", items}, {"type", jsonText("array")}});
  // "inputs" is not required, so a command call with {} also fits.
  return objectSchema({{"inputs", inputs}}, {});
}

// Shared by the commit and discard tools; the minimum of 1 rules out 0 as a preview id.
JsonValue mcpPreviewIdSchema() {
  return objectSchema({{"preview_id", integerSchema(1)}}, {"preview_id"});
}

namespace {

JsonValue::Array buildToolList(bool allowCommit) {
  JsonValue::Array tools;
  // Room for the table plus both preview tools, 19 entries; without commit permission 18 are used.
  tools.reserve(McpToolRegistry.size() + 2);
  for (const McpToolRecord& record : McpToolRegistry) {
    tools.push_back(toolEntry(record.name, mcpToolDescription(record), schemaOf(record)));
  }
  // Without permission the client is not shown the commit tool at all, while discard is always
  // listed.
  if (allowCommit) {
    tools.push_back(
        toolEntry(kMcpCommitPreviewTool, mcpCommitPreviewDescription(), mcpPreviewIdSchema()));
  }
  tools.push_back(
      toolEntry(kMcpDiscardPreviewTool, mcpDiscardPreviewDescription(), mcpPreviewIdSchema()));
  return tools;
}

}  // namespace

JsonValue::Array mcpToolList(bool allowCommit) {
  // The table, its texts and schemas never change: the nested schema trees are built once and
  // each request gets a copy, which costs a fraction of building them anew.
  static const JsonValue::Array withCommit = buildToolList(true);
  // Both lists are built on the first call, whichever one it asks for, and C++ guarantees that
  // this happens once even with concurrent callers.
  static const JsonValue::Array withoutCommit = buildToolList(false);
  // Returned by value from constant lists, so a caller may change its copy without affecting later
  // requests.
  return allowCommit ? withCommit : withoutCommit;
}

}  // namespace kv
