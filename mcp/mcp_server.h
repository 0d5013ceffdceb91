// The MCP server's protocol core: one request line in, at most one reply line out. JSON-RPC 2.0
// with the methods server/discover, initialize, ping, tools/list and tools/call; tools run
// through the tool service, and a commit may be followed by the program's writeback hook.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_value.h"
#include "mcp/tool_service.h"

namespace kv {

// Saves a commit; false with the reason in error, after taking the commit back.
using McpWritebackHook = std::function<bool(std::string* error)>;

// The longest request line the program takes: 4 MiB.
inline constexpr std::uint64_t kMcpMaxFrameBytes = 4194304;

struct McpServerConfig {
  bool allowCommit = false;
  std::uint64_t maxFrameBytes = kMcpMaxFrameBytes;
  McpWritebackHook writeback;  // empty: commits stay in memory
};

JsonValue mcpServerInfo();
JsonValue mcpServerInfoMeta();
JsonValue mcpTextContent(std::string text);
JsonValue mcpToolResult(std::string text, bool isError, bool discoveryMode);

// The JSON text of a request's id in its reply: a number exactly as the client wrote it (JSON-RPC
// wants the same id back, and one beyond double precision would come back changed from the value
// tree), anything else in canonical form.
std::string mcpIdText(const JsonValue& id, std::string_view written);
// One reply line around the id's JSON text.
std::string mcpResultResponse(std::string_view idText, const JsonValue& result);
std::string mcpErrorResponse(std::string_view idText, int code, std::string_view message);
std::string mcpOversizedFrameError(std::uint64_t limit);

// The fixed member order a preview answer has always had, not the sorted one.
std::string formatPreviewSummary(const McpPreviewSummary& summary);

// Used from one thread; keeps no state of its own between frames.
class McpServer {
 public:
  // The service must outlive the server.
  McpServer(McpToolService& service, McpServerConfig config);

  // The reply to one frame (a line without its line end), or none. Never throws for any bytes;
  // whatever a tool throws becomes an error result carrying its text.
  std::optional<std::string> dispatch(std::string_view frame);

  JsonValue discover() const;
  JsonValue initialize(std::string_view requestedVersion) const;
  JsonValue listTools(bool discoveryMode) const;
  JsonValue callTool(std::string_view name, const JsonValue* arguments, bool discoveryMode);

  std::uint64_t maxFrameBytes() const { return maxFrameBytes_; }

 private:
  // writtenId: the request's id member as written in the frame.
  std::optional<std::string> answer(const JsonValue& request, std::string_view writtenId);
  JsonValue commitPreview(const JsonValue* arguments, bool discoveryMode);
  JsonValue runTool(std::string_view name, const JsonValue* arguments, bool discoveryMode);

  McpToolService* service_;
  bool allowCommit_;
  std::uint64_t maxFrameBytes_;
  McpWritebackHook writeback_;
};

}  // namespace kv
