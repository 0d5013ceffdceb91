// A live drawing with its session, command bridge and tool service, as the MCP server holds them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "document/document.h"
#include "document_io/session/document_session_manager.h"
#include "mcp/command_bridge.h"
#include "mcp/tool_service.h"

namespace kv::test {

struct McpFixture {
  explicit McpFixture(bool startSession = true) {
    std::string error;
    if (startSession) {
      EXPECT_TRUE(sessions.initialize("Kalvenor MCP", "", TabView{}, &error)) << error;
    }
  }

  Document document;
  DocumentSessionManager sessions{document, 96};
  McpCommandBridge bridge{document, sessions};
  McpToolService service{bridge};
};

inline McpCommandInput tokenInput(std::string text) {
  McpCommandInput input;
  input.kind = kMcpInputToken;
  input.text = std::move(text);
  return input;
}

inline std::vector<McpCommandInput> tokenInputs(std::initializer_list<const char*> tokens) {
  std::vector<McpCommandInput> inputs;
  for (const char* token : tokens)
    inputs.push_back(tokenInput(token));
  return inputs;
}

inline std::vector<McpCommandInput> entityInputs(std::initializer_list<std::uint64_t> ids) {
  std::vector<McpCommandInput> inputs;
  for (const std::uint64_t id : ids) {
    McpCommandInput input;
    input.kind = kMcpInputEntity;
    input.entityId = id;
    inputs.push_back(input);
  }
  return inputs;
}

}  // namespace kv::test
