// The object behind the MCP server's tools/call: the seven read tools answered from the live
// drawing, and the store of previews that write tools make, kept by id until a commit, a
// discard or eviction consumes them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/geometry/vec2.h"
#include "mcp/command_bridge.h"
#include "mcp/command_input.h"

namespace kv {

struct McpReadArguments {
  std::optional<std::uint64_t> entityId;
  std::optional<Vec2> firstPoint;
  std::optional<Vec2> secondPoint;
};

struct McpReadResult {
  bool ok = false;
  std::string json;   // the answer; empty on failure
  std::string error;  // empty on success
};

struct McpPreviewSummary {
  std::uint64_t previewId = 0;
  std::uint64_t entitiesBefore = 0;
  std::uint64_t entitiesAfter = 0;
  std::uint64_t layersBefore = 0;
  std::uint64_t layersAfter = 0;
  std::uint64_t selectionBefore = 0;
  std::uint64_t selectionAfter = 0;
  bool documentChanged = false;
  std::string message;
  bool ok = false;
};

// Most previews kept at once; a new one beyond it evicts the oldest.
inline constexpr std::size_t kMcpPreviewStoreLimit = 16;

// Used from the server's one request thread.
class McpToolService {
 public:
  // The bridge must outlive the service.
  explicit McpToolService(McpCommandBridge& bridge) : bridge_(&bridge) {}

  // Never throws for bad input: a path that cannot be written as UTF-8 is a failure too.
  McpReadResult runReadTool(std::string_view name, const McpReadArguments& arguments);
  // ok when a preview was stored; on failure error (when given) holds the bridge's reason.
  McpPreviewSummary createPreview(std::string_view name, std::span<const McpCommandInput> inputs,
                                  std::string* error = nullptr);
  // The preview leaves the store whether or not its commit succeeds.
  bool commitPreview(std::uint64_t previewId, std::string* error = nullptr);
  bool discardPreview(std::uint64_t previewId);

  std::uint64_t nextPreviewId = 1;

 private:
  McpCommandBridge* bridge_;
  std::unordered_map<std::uint64_t, McpPreview> previews_;
};

}  // namespace kv
