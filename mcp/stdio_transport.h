// The MCP server over its standard streams: request lines on descriptor 0, reply lines on
// descriptor 1, nothing else ever written there.
#pragma once

#include <ostream>

#include "mcp/mcp_server.h"

namespace kv {

// Serves until the input ends. 0 after a normal end of input; 2 when reading failed; 5 when a
// reply could not be written (the loop stops then). Diagnostics, when given, hear of rejected
// oversized lines and of the failed write.
int runStdioTransport(McpServer& server, std::ostream* diagnostics);

}  // namespace kv
