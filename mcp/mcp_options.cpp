/*
 * Reads the command line from left to right into McpOptions, then checks the rules that tie
 * options together. Those checks wait until the loop is done, so the order of the options does not
 * matter to them. A false result means the program must not start, be it for a mistake or a help
 * request, and options then keeps whatever was read up to that point.
 */
#include "mcp/mcp_options.h"

#include <string_view>

#include "core/product/product_version.h"

namespace kv {
namespace {

void writeHelp(std::ostream& messages) {
  messages << "Kalvenor MCP v" << kProductVersion << "\n"
           << "Usage: kalvenor_mcp [--document file.kvbin] [--allow-commit] [--writeback] "
              "[--transport stdio|pipe] [--pipe-name name]\n"
           << "  stdio is newline-delimited JSON-RPC and never writes diagnostics to stdout.\n"
           << "  --allow-commit exposes commit_preview; without it every geometry write remains "
              "detached.\n"
           << "  --writeback saves successful commits only to the configured --document path.\n";
}

}  // namespace

bool parseMcpOptions(std::span<const char* const> arguments, McpOptions& options,
                     std::ostream& messages) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      writeHelp(messages);
      return false;
    }
    if (argument == "--allow-commit") {
      options.allowCommit = true;
    } else if (argument == "--writeback") {
      options.writeback = true;
    } else if (argument == "--document" || argument == "--transport" || argument == "--pipe-name") {
      if (i + 1 == arguments.size()) {
        messages << argument << " requires a value\n";
        return false;
      }
      // Takes the next argument whatever it looks like and steps past it, so the loop does not
      // read it as an option. A repeated option overwrites the earlier value.
      const char* value = arguments[++i];
      if (argument == "--document") {
        options.documentPath = value;
      } else if (argument == "--transport") {
        options.transport = value;
      } else {
        options.pipeName = value;
      }
    } else {
      messages << "Unknown option: " << argument << "\n";
      return false;
    }
  }
  if (options.transport != "stdio" && options.transport != "pipe") {
    messages << "--transport must be stdio or pipe\n";
    return false;
  }
  // Writeback runs after a successful commit: without commits it has nothing to save, and without
  // a path nowhere to save it.
  if (options.writeback && !options.allowCommit) {
    messages << "--writeback requires --allow-commit\n";
    return false;
  }
  if (options.writeback && options.documentPath.empty()) {
    messages << "--writeback requires --document\n";
    return false;
  }
  return true;
}

}  // namespace kv
