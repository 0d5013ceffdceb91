// The MCP server over one local socket, named like a pipe: `<runtime>/mcp/<name>.sock` in the
// user's owner-only run-time folder, one server per name, one client of this user per run.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

#include "mcp/mcp_server.h"

namespace kv {

inline constexpr std::string_view kMcpDefaultPipeName = "Kalvenor.MCP";

// The socket path for a --pipe-name value: a leading "\\.\pipe\" is dropped, an empty name
// becomes "Kalvenor.MCP". None for a name outside [A-Za-z0-9._-]{1,64}, or "." or "..".
std::optional<std::filesystem::path> mcpPipePath(std::string_view name);

// Serves one client. 0 after it disconnected; 3 when the socket cannot be made (errno in the
// message: 98 name in use, 22 bad name, 36 path too long, 13 folder refused); 4 when no client
// could be accepted; 5 when a reply could not be sent; 6 when reading failed.
int runNamedPipeTransport(std::string_view name, McpServer& server, std::ostream* diagnostics);

}  // namespace kv
