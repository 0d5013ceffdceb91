// The command line of kalvenor_mcp.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace kv {

struct McpOptions {
  std::string documentPath;  // bytes, as the file functions take them; empty: no drawing
  bool allowCommit = false;
  bool writeback = false;
  std::string transport = "stdio";
  std::string pipeName = "Kalvenor.MCP";
};

// arguments without the program name. True when the program may start; every message (the
// help too) goes to messages.
bool parseMcpOptions(std::span<const char* const> arguments, McpOptions& options,
                     std::ostream& messages);

}  // namespace kv
