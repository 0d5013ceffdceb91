// The fixed table of the MCP server's tools: which read, which preview a change through which
// command, what the client is told about each, and the input schemas that tools/list publishes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json/json_value.h"

namespace kv {

struct McpToolRecord {
  std::uint64_t id = 0;  // the row's position
  std::string_view name;
  // 1: a write tool, answered by a preview instead of a read.
  std::uint8_t previewTool = 0;
  std::uint8_t deterministic = 0;
  std::uint8_t detachedPreview = 0;
  // 0 read, 1 runs commandName through the command runtime, 2 the selection tool.
  std::uint8_t writeKind = 0;
  std::string_view commandName;
};

inline constexpr std::uint8_t kMcpReadTool = 0;
inline constexpr std::uint8_t kMcpCommandTool = 1;
inline constexpr std::uint8_t kMcpSelectionTool = 2;

extern const std::array<McpToolRecord, 17> McpToolRegistry;

// The row with exactly this name (byte for byte, case-sensitive); none otherwise.
std::optional<McpToolRecord> findMcpTool(std::string_view name);

inline constexpr std::string_view kMcpCommitPreviewTool = "commit_preview";
inline constexpr std::string_view kMcpDiscardPreviewTool = "discard_preview";

std::string_view mcpToolDescription(const McpToolRecord& record);
std::string_view mcpCommitPreviewDescription();
std::string_view mcpDiscardPreviewDescription();

// The input schemas, each a fresh tree.
JsonValue mcpEmptyObjectSchema();
JsonValue mcpEntityIdSchema();
JsonValue mcpPointSchema();
JsonValue mcpDistanceSchema();
JsonValue mcpSelectEntitiesSchema();
JsonValue mcpCommandInputsSchema();
JsonValue mcpPreviewIdSchema();

// The tools of tools/list in order: every registry row, then commit_preview only when commits
// are allowed, then discard_preview. Each entry holds name, description and inputSchema.
JsonValue::Array mcpToolList(bool allowCommit);

}  // namespace kv
