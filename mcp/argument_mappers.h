// Reading a tools/call request's arguments into what the tool service takes: the read tools'
// entity id and points, and the typed answers of a write tool's command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/vec2.h"
#include "core/json/json_value.h"
#include "mcp/command_input.h"
#include "mcp/tool_service.h"

namespace kv {

// A whole number from 0 to 2^53 - 1; none for anything else.
std::optional<std::uint64_t> jsonNonNegativeInteger(const JsonValue* value);
// An object whose "x" and "y" are numbers.
std::optional<Vec2> jsonPoint(const JsonValue* value);
// The string member key of an object; none when value is no object or the member no string.
std::optional<std::string_view> jsonStringMember(const JsonValue* value, std::string_view key);

// Missing arguments (null) count as an empty object. False with the client's message in error.
bool mapReadToolArguments(std::string_view name, const JsonValue* arguments, McpReadArguments& out,
                          std::string& error);
// Clears inputs first; at most kMcpMaxCommandInputs inputs for a command tool.
bool mapCommandInputs(std::string_view name, const JsonValue* arguments,
                      std::vector<McpCommandInput>& inputs, std::string& error);

inline constexpr std::size_t kMcpMaxCommandInputs = 256;

}  // namespace kv
