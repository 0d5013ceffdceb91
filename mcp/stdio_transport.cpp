#include "mcp/stdio_transport.h"

#include <array>
#include <cerrno>
#include <string>

#include "mcp/line_framing.h"
#include "platform/process/std_streams.h"

namespace kv {

int runStdioTransport(McpServer& server, std::ostream* diagnostics) {
  int writeError = 0;
  std::string line;
  McpLineFramer framer(
      server,
      [&](std::string_view reply) {
        line.assign(reply);
        line.push_back('\n');
        if (platform::writeStdoutAll(line.data(), line.size())) return true;
        writeError = errno;
        return false;
      },
      [diagnostics] {
        if (diagnostics) *diagnostics << "Kalvenor MCP: rejected oversized frame\n" << std::flush;
      });
  // A lost reply must not go unnoticed: the client would wait for it forever.
  const auto writeFailed = [&] {
    if (diagnostics) {
      *diagnostics << "Kalvenor MCP: standard output write failed: " << writeError << "\n"
                   << std::flush;
    }
    return 5;
  };
  std::array<char, 65536> buffer;
  while (true) {
    const long got = platform::readStdinSome(buffer.data(), buffer.size());
    if (got < 0) {
      // What arrived before the failure is still answered, as after a normal end.
      if (!framer.finish()) return writeFailed();
      return 2;
    }
    if (got == 0) break;
    if (!framer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
      return writeFailed();
    }
  }
  if (!framer.finish()) return writeFailed();
  return 0;
}

}  // namespace kv
