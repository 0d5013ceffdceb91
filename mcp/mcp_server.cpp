/*
 * Answers one JSON-RPC frame at a time with one line of JSON, or with nothing when the frame calls
 * for no reply. dispatch parses the frame within fixed limits, answer checks the envelope and
 * picks the method, and tools/call goes through callTool and runTool to the tool service. Trouble
 * with the envelope becomes a JSON-RPC error with a code, while a failing tool yields a normal
 * result marked isError. No method requires an earlier initialize. A drawing change takes two
 * calls: one makes a preview, the other commits it by id.
 */
#include "mcp/mcp_server.h"

#include <exception>
#include <utility>
#include <vector>

#include "core/json/json_reader.h"
#include "core/product/product_version.h"
#include "mcp/argument_mappers.h"
#include "mcp/json_writer.h"
#include "mcp/tool_registry.h"

namespace kv {
namespace {

constexpr std::string_view kDiscoveryVersion = "2026-07-28";
constexpr std::string_view kDefaultVersion = "2025-11-25";
constexpr std::string_view kOlderVersion = "2025-06-18";
// These go to JsonReader beside the frame limit, since a short frame can still nest deeply or hold
// many small values.
constexpr std::uint64_t kDepthLimit = 32;
constexpr std::uint64_t kNodeLimit = 200000;
// The id text of an error reply when the request's own id is unknown or of a kind that is not
// echoed.
constexpr std::string_view kNullId = "null";

JsonValue text(std::string_view value) {
  return JsonValue(std::string(value));
}

// The discovery mode's extra members, inserted only where absent.
void addCompleteMarkers(JsonValue& result) {
  addJsonMember(result, "_meta", mcpServerInfoMeta());
  addJsonMember(result, "resultType", text("complete"));
}

// A request is in discovery mode by its method or by the version it states in params._meta.
// initialize plays no part, so two requests in a row may get replies of different form.
bool isDiscoveryRequest(std::string_view method, const JsonValue& request) {
  if (method == "server/discover") return true;
  const JsonValue* meta = JsonValue::find(JsonValue::find(&request, "params"), "_meta");
  const std::optional<std::string_view> version =
      jsonStringMember(meta, "io.modelcontextprotocol/protocolVersion");
  return version && *version == kDiscoveryVersion;
}

std::string decimal(std::uint64_t value) {
  return std::to_string(value);
}

// The "preview_id" argument of commit_preview and discard_preview; none unless a whole number
// above 0.
std::optional<std::uint64_t> positivePreviewId(const JsonValue* arguments) {
  const std::optional<std::uint64_t> id =
      jsonNonNegativeInteger(JsonValue::find(arguments, "preview_id"));
  if (id && *id == 0) return std::nullopt;
  return id;
}

}  // namespace

JsonValue mcpServerInfo() {
  return makeJsonObject(
      {{"description", text("Deterministic CAD geometry authority for Kalvenor documents")},
       {"name", text(kProductName)},
       {"version", text(kProductVersion)}});
}

JsonValue mcpServerInfoMeta() {
  return makeJsonObject({{"io.modelcontextprotocol/serverInfo", mcpServerInfo()}});
}

JsonValue mcpTextContent(std::string content) {
  return makeJsonObject({{"text", JsonValue(std::move(content))}, {"type", text("text")}});
}

// On success isError is left out, not written as false.
JsonValue mcpToolResult(std::string content, bool isError, bool discoveryMode) {
  JsonValue result =
      makeJsonObject({{"content", makeJsonArray({mcpTextContent(std::move(content))})}});
  if (isError) addJsonMember(result, "isError", JsonValue(true));
  if (discoveryMode) addCompleteMarkers(result);
  return result;
}

// A numeric id is echoed as the client spelled it: 1e2 stays 1e2, where the writer would give 100,
// and a long integer above 2^53 keeps digits a double would lose. Other kinds go through the
// writer, so a string's escapes may come back in another form of the same text.
std::string mcpIdText(const JsonValue& id, std::string_view written) {
  if (id.kind() == JsonValue::kNumber && !written.empty()) return std::string(written);
  std::string out;
  writeJsonValue(id, out);
  return out;
}

// The members are written in the canonical byte order of their keys: error, id, jsonrpc, result.
std::string mcpResultResponse(std::string_view idText, const JsonValue& result) {
  std::string line;
  line.reserve(256);
  line += "{\"id\":";
  // Goes in as it is, so idText must already be JSON text, with its quotes for a string id.
  line += idText;
  line += ",\"jsonrpc\":\"2.0\",\"result\":";
  writeJsonValue(result, line);
  line += '}';
  return line;
}

std::string mcpErrorResponse(std::string_view idText, int code, std::string_view message) {
  const JsonValue error =
      makeJsonObject({{"code", JsonValue(static_cast<double>(code))}, {"message", text(message)}});
  std::string line;
  line.reserve(256);
  line += "{\"error\":";
  writeJsonValue(error, line);
  line += ",\"id\":";
  line += idText;
  line += ",\"jsonrpc\":\"2.0\"}";
  return line;
}

// The id is null because a line this long is refused before it is parsed. McpLineFramer sends the
// same reply for a line it has stopped storing.
std::string mcpOversizedFrameError(std::uint64_t limit) {
  return mcpErrorResponse(kNullId, -32001,
                          "MCP frame exceeds configured byte limit (" + decimal(limit) + ")");
}

// Builds the text by hand in its own fixed key order, not the canonical one, and prints the counts
// straight from the integers without a detour through double. The text then becomes a string
// inside the tool reply, where its quotes are escaped once more.
std::string formatPreviewSummary(const McpPreviewSummary& summary) {
  std::string out = "{\"preview_id\":" + decimal(summary.previewId);
  out += ",\"summary\":{\"entities_before\":" + decimal(summary.entitiesBefore);
  out += ",\"entities_after\":" + decimal(summary.entitiesAfter);
  out += ",\"layers_before\":" + decimal(summary.layersBefore);
  out += ",\"layers_after\":" + decimal(summary.layersAfter);
  out += ",\"selection_before\":" + decimal(summary.selectionBefore);
  out += ",\"selection_after\":" + decimal(summary.selectionAfter);
  out += ",\"document_changed\":";
  out += summary.documentChanged ? "true" : "false";
  out += ",\"message\":";
  appendJsonQuoted(summary.message, out);
  out += "}}";
  return out;
}

McpServer::McpServer(McpToolService& service, McpServerConfig config)
    : service_(&service),
      allowCommit_(config.allowCommit),
      maxFrameBytes_(config.maxFrameBytes),
      writeback_(std::move(config.writeback)) {}

std::optional<std::string> McpServer::dispatch(std::string_view frame) {
  // A frame of exactly the limit still passes, as it does in McpLineFramer.
  if (frame.size() > maxFrameBytes_) return mcpOversizedFrameError(maxFrameBytes_);
  JsonValue request;
  std::string reason;
  JsonReader reader{frame, maxFrameBytes_, kDepthLimit, kNodeLimit, 0, 0};
  std::string_view writtenId;
  try {
    if (!reader.parseKeepingMember(request, "id", &writtenId, &reason)) {
      return mcpErrorResponse(kNullId, -32700, "Parse error: " + reason);
    }
  } catch (const std::bad_alloc&) {
    return mcpErrorResponse(kNullId, -32700, "Parse error: out of memory");
  }
  return answer(request, writtenId);
}

std::optional<std::string> McpServer::answer(const JsonValue& request, std::string_view writtenId) {
  // A batch, being a JSON array, ends here too: one error with a null id, and none of its requests
  // run.
  if (request.kind() != JsonValue::kObject)
    return mcpErrorResponse(kNullId, -32600, "Invalid Request");
  const std::optional<std::string_view> version = jsonStringMember(&request, "jsonrpc");
  const std::optional<std::string_view> method = jsonStringMember(&request, "method");
  const JsonValue* id = JsonValue::find(&request, "id");
  // With an id the sender expects a reply and gets the error; without one the message counts as a
  // notification and is dropped.
  if (!version || *version != "2.0" || !method) {
    if (!id) return std::nullopt;
    return mcpErrorResponse(mcpIdText(*id, writtenId), -32600, "Invalid Request");
  }
  // Null passes, so a request with a written null id is answered, unlike one without the member.
  if (id && id->kind() != JsonValue::kNull && id->kind() != JsonValue::kNumber &&
      id->kind() != JsonValue::kString) {
    return mcpErrorResponse(kNullId, -32600, "Invalid Request id");
  }
  const bool discoveryMode = isDiscoveryRequest(*method, request);
  // These two get no reply even when they carry an id.
  if (*method == "notifications/initialized" || *method == "notifications/cancelled") {
    return std::nullopt;
  }
  // Stops notifications before a method runs: a tools/call without an id does not start the tool.
  if (!id) return std::nullopt;
  const std::string idText = mcpIdText(*id, writtenId);
  const JsonValue* params = JsonValue::find(&request, "params");
  if (*method == "server/discover") return mcpResultResponse(idText, discover());
  if (*method == "initialize") {
    const std::optional<std::string_view> requested = jsonStringMember(params, "protocolVersion");
    return mcpResultResponse(idText, initialize(requested.value_or(kDefaultVersion)));
  }
  if (*method == "ping") {
    JsonValue result = makeJsonObject({});
    if (discoveryMode) addCompleteMarkers(result);
    return mcpResultResponse(idText, result);
  }
  if (*method == "tools/list") return mcpResultResponse(idText, listTools(discoveryMode));
  if (*method == "tools/call") {
    if (!params || params->kind() != JsonValue::kObject) {
      return mcpErrorResponse(idText, -32602, "tools/call requires params object");
    }
    const std::optional<std::string_view> name = jsonStringMember(params, "name");
    if (!name) return mcpErrorResponse(idText, -32602, "tools/call requires params.name");
    const JsonValue* arguments = JsonValue::find(params, "arguments");
    // A missing arguments member is allowed and goes on as a null pointer; a written null is not
    // an object and is refused.
    if (arguments && arguments->kind() != JsonValue::kObject) {
      return mcpErrorResponse(idText, -32602, "tools/call arguments must be an object");
    }
    return mcpResultResponse(idText, callTool(*name, arguments, discoveryMode));
  }
  return mcpErrorResponse(idText, -32601, "Method not found");
}

// Takes no discoveryMode because the method itself selects that mode, so the markers are written
// in directly.
JsonValue McpServer::discover() const {
  return makeJsonObject(
      {{"_meta", mcpServerInfoMeta()},
       {"cacheScope", text("private")},
       {"capabilities", makeJsonObject({{"tools", makeJsonObject({})}})},
       {"instructions",
        text("Kalvenor is the geometry authority. Read tools are immediate. Write tools only "
             "create detached previews; commit_preview is advertised only when host policy "
             "explicitly enables commits.")},
       {"resultType", text("complete")},
       {"supportedVersions", makeJsonArray({text(kDiscoveryVersion)})},
       {"ttlMs", JsonValue(0.0)}});
}

JsonValue McpServer::initialize(std::string_view requestedVersion) const {
  // The older version alone is echoed; whatever else is asked for gets the default. 2025-06-18
  // gives 2025-06-18, while 2024-11-05 and even 2026-07-28 give 2025-11-25.
  const std::string_view negotiated =
      requestedVersion == kOlderVersion ? kOlderVersion : kDefaultVersion;
  return makeJsonObject(
      {{"capabilities",
        makeJsonObject({{"tools", makeJsonObject({{"listChanged", JsonValue(false)}})}})},
       {"instructions",
        text("Kalvenor is the geometry authority. Writes are preview-first and require explicit "
             "host commit policy.")},
       {"protocolVersion", text(negotiated)},
       {"serverInfo", mcpServerInfo()}});
}

JsonValue McpServer::listTools(bool discoveryMode) const {
  JsonValue::Object members;
  // The flag shapes the advertised list, but commitPreview tests it again, since a client can call
  // a tool by a name it was not shown.
  members.emplace("tools", JsonValue(mcpToolList(allowCommit_)));
  JsonValue result(std::move(members));
  if (discoveryMode) {
    addJsonMember(result, "resultType", text("complete"));
    addJsonMember(result, "ttlMs", JsonValue(0.0));
    addJsonMember(result, "cacheScope", text("private"));
    addJsonMember(result, "_meta", mcpServerInfoMeta());
  }
  return result;
}

JsonValue McpServer::callTool(std::string_view name, const JsonValue* arguments,
                              bool discoveryMode) {
  // A tool that throws, out of memory included, fails this call only; the server goes on.
  try {
    return runTool(name, arguments, discoveryMode);
  } catch (const std::exception& error) {
    return mcpToolResult(error.what(), true, discoveryMode);
  } catch (...) {
    return mcpToolResult("tool failed", true, discoveryMode);
  }
}

JsonValue McpServer::commitPreview(const JsonValue* arguments, bool discoveryMode) {
  // Comes before the id check, so with commits off the reply is the same whatever the arguments
  // are.
  if (!allowCommit_) {
    return mcpToolResult("commit_preview denied by Kalvenor host policy", true, discoveryMode);
  }
  const std::optional<std::uint64_t> id = positivePreviewId(arguments);
  if (!id) return mcpToolResult("commit_preview requires positive preview_id", true, discoveryMode);
  std::string error;
  if (!service_->commitPreview(*id, &error)) {
    return mcpToolResult(error.empty() ? "preview commit failed" : error, true, discoveryMode);
  }
  // The live drawing already holds the result here and is not rolled back when saving fails, so
  // this error means committed but not saved.
  if (writeback_ && !writeback_(&error)) {
    return mcpToolResult(error.empty() ? "post-commit persistence policy failed" : error, true,
                         discoveryMode);
  }
  return mcpToolResult("{\"committed\":true,\"preview_id\":" + decimal(*id) + "}", false,
                       discoveryMode);
}

JsonValue McpServer::runTool(std::string_view name, const JsonValue* arguments,
                             bool discoveryMode) {
  // Commit and discard act on an existing preview by its id, so they are handled ahead of the
  // registry lookup and need no argument mapping.
  if (name == kMcpCommitPreviewTool) return commitPreview(arguments, discoveryMode);
  if (name == kMcpDiscardPreviewTool) {
    const std::optional<std::uint64_t> id = positivePreviewId(arguments);
    if (!id) {
      return mcpToolResult("discard_preview requires positive preview_id", true, discoveryMode);
    }
    if (!service_->discardPreview(*id)) {
      return mcpToolResult("preview id not found", true, discoveryMode);
    }
    return mcpToolResult("{\"discarded\":true,\"preview_id\":" + decimal(*id) + "}", false,
                         discoveryMode);
  }
  const std::optional<McpToolRecord> record = findMcpTool(name);
  if (!record) return mcpToolResult("unknown Kalvenor tool", true, discoveryMode);
  std::string error;
  // Write tools end at a preview: the mapped inputs feed a command on a scratch copy, and the
  // reply carries the id that commit_preview or discard_preview takes later.
  if (record->previewTool != 0) {
    std::vector<McpCommandInput> inputs;
    if (!mapCommandInputs(name, arguments, inputs, error)) {
      return mcpToolResult(std::move(error), true, discoveryMode);
    }
    const McpPreviewSummary summary = service_->createPreview(name, inputs, &error);
    if (summary.ok) return mcpToolResult(formatPreviewSummary(summary), false, discoveryMode);
    return mcpToolResult(error.empty() ? "preview failed" : error, true, discoveryMode);
  }
  McpReadArguments readArguments;
  if (!mapReadToolArguments(name, arguments, readArguments, error)) {
    return mcpToolResult(std::move(error), true, discoveryMode);
  }
  // Read tools answer at once and leave no preview. The flag ok decides which of the two strings
  // is moved into the reply, and isError is its opposite.
  McpReadResult read = service_->runReadTool(name, readArguments);
  return mcpToolResult(read.ok ? std::move(read.json) : std::move(read.error), !read.ok,
                       discoveryMode);
}

}  // namespace kv
