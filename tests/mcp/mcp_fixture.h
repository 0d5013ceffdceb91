// A live drawing with its session, command bridge and tool service, as the MCP server holds them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document_io/session/document_session_manager.h"
#include "mcp/command_bridge.h"
#include "mcp/tool_service.h"

namespace kv::test {

// The members depend on one another from top to bottom: the sessions and the bridge are built on
// the document, and the service on the bridge. Their order must stay, as C++ constructs them in
// order of declaration and destroys them in reverse.
struct McpFixture {
  explicit McpFixture(bool startSession = true) {
    std::string error;
    // Passing false leaves the manager without a session, for tests in which the journal has to
    // refuse a commit.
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
  // The kind says which field carries the answer; the other fields keep their defaults.
  input.kind = kMcpInputToken;
  input.text = std::move(text);
  return input;
}

// Each string answers one prompt, in the order the command asks.
inline std::vector<McpCommandInput> tokenInputs(std::initializer_list<const char*> tokens) {
  std::vector<McpCommandInput> inputs;
  for (const char* token : tokens)
    inputs.push_back(tokenInput(token));
  return inputs;
}

inline McpCommandInput pointInput(Vec2 point) {
  McpCommandInput input;
  input.kind = kMcpInputPoint;
  input.point = point;
  return input;
}

inline McpCommandInput entityInput(std::uint64_t id, std::optional<Vec2> pick = std::nullopt) {
  McpCommandInput input;
  input.kind = kMcpInputEntity;
  input.entityId = id;
  // Keeps a pick that was not given apart from a real one, since pickPoint is filled either way.
  input.hasPick = pick.has_value();
  input.pickPoint = pick.value_or(Vec2{});
  return input;
}

inline std::vector<McpCommandInput> entityInputs(std::initializer_list<std::uint64_t> ids) {
  std::vector<McpCommandInput> inputs;
  for (const std::uint64_t id : ids)
    inputs.push_back(entityInput(id));
  return inputs;
}

inline McpCommandInput blockInput(std::uint64_t id) {
  McpCommandInput input;
  input.kind = kMcpInputBlock;
  input.blockId = id;
  return input;
}

// A failed preview is recorded with its error but does not end the test, because a function that
// returns a value cannot use ASSERT. The caller then gets a summary whose ok is false.
inline McpPreviewSummary previewOk(McpFixture& mcp, std::string_view tool,
                                   const std::vector<McpCommandInput>& inputs) {
  std::string error;
  const McpPreviewSummary summary = mcp.service.createPreview(tool, inputs, &error);
  EXPECT_TRUE(summary.ok) << error;
  return summary;
}

// Fails the test when the preview succeeds, so the returned text is meaningful only after a
// refusal.
inline std::string previewError(McpFixture& mcp, std::string_view tool,
                                const std::vector<McpCommandInput>& inputs) {
  std::string error;
  EXPECT_FALSE(mcp.service.createPreview(tool, inputs, &error).ok);
  return error;
}

// The label of the journal entry the session stands at.
inline std::string lastJournalLabel(DocumentSessionManager& sessions) {
  // Needs a fixture with a started session, because the tab is dereferenced without a check.
  const RevisionJournal* journal = sessions.journalOf(sessions.findTab()->id);
  // Reads the entry at the current index, which need not be the last one in the journal.
  return journal->entries()[journal->currentIndex()].label;
}

}  // namespace kv::test
