// kalvenor_mcp: serves one drawing to an AI client over the Model Context Protocol, on its
// standard streams or one local socket, until the client leaves.
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "core/product/product_version.h"
#include "document/document.h"
#include "document_io/native/native_file.h"
#include "document_io/session/document_session_manager.h"
#include "mcp/command_bridge.h"
#include "mcp/mcp_options.h"
#include "mcp/mcp_server.h"
#include "mcp/pipe_transport.h"
#include "mcp/stdio_transport.h"
#include "mcp/tool_service.h"
#include "mcp/writeback.h"
#include "platform/process/std_streams.h"

namespace {

// What follows the last slash or backslash; the program's own name without a drawing.
std::string tabLabel(const std::string& path) {
  if (path.empty()) return "Kalvenor MCP";
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run(int argc, char** argv) {
  kv::McpOptions options;
  const std::span<const char* const> arguments(argv + 1, argc > 0 ? argc - 1 : 0);
  if (!kv::parseMcpOptions(arguments, options, std::cerr)) {
    const bool helpFirst = !arguments.empty() && (std::string_view(arguments[0]) == "--help" ||
                                                  std::string_view(arguments[0]) == "-h");
    return helpFirst ? 0 : 2;
  }
  kv::Document document;
  std::string reason;
  if (!options.documentPath.empty() &&
      !kv::openKvbinFile(document, options.documentPath, &reason)) {
    std::cerr << "Kalvenor MCP: failed to load document: " << reason << "\n";
    return 3;
  }
  kv::DocumentSessionManager sessions(document, kv::kRevisionJournalEntryLimit);
  if (!sessions.initialize(tabLabel(options.documentPath), options.documentPath, kv::TabView{},
                           &reason)) {
    std::cerr << "Kalvenor MCP: session initialization failed: " << reason << "\n";
    return 4;
  }
  kv::McpCommandBridge bridge(document, sessions);
  kv::McpToolService service(bridge);
  kv::McpWritebackTarget writeback{&document, &sessions, options.documentPath,
                                   kv::activeRevisionId(sessions)};
  kv::McpServerConfig config;
  config.allowCommit = options.allowCommit;
  config.maxFrameBytes = kv::kMcpMaxFrameBytes;
  if (options.writeback) {
    config.writeback = [&writeback](std::string* error) {
      return kv::writebackCommittedDocument(writeback, error);
    };
  }
  kv::McpServer server(service, std::move(config));
  std::cerr << "Kalvenor MCP v" << kv::kProductVersion << " ready; transport=" << options.transport
            << "; commit=" << (options.allowCommit ? "policy-enabled" : "preview-only")
            << (options.writeback ? "; writeback=configured" : "") << "\n"
            << std::flush;
  if (options.transport == "stdio") return kv::runStdioTransport(server, &std::cerr);
  return kv::runNamedPipeTransport(options.pipeName, server, &std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // A client that went away must show up as a failed write, not kill the server silently.
  kv::platform::ignoreBrokenPipeSignal();
  return run(argc, argv);
}
