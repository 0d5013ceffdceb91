// Write tools as previews on a copy of the drawing and their commits into the live drawing and
// the session's journal, shown with the commands this runtime runs: LAYER, MIRROR, MOVE, ROTATE
// and OFFSET.
#include "mcp/command_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mcp/mcp_fixture.h"

namespace kv {
namespace {

using test::lastJournalLabel;
using test::McpFixture;
using test::previewError;
using test::previewOk;
using test::tokenInputs;

// Five vertical lines; line 5 runs from (5,0) to (5,2).
void addFiveLines(Document& document) {
  // Later lookups by id 5 rely on an empty store handing out ids 1 to 5 in the order the lines are
  // added.
  for (int i = 1; i <= 5; ++i) {
    Vec2 a{static_cast<double>(i), 0}, b{static_cast<double>(i), 2};
    document.store.addLine(a, b, EntityStyle{});
  }
}

DocumentCheckpoint checkpointOf(const Document& document) {
  DocumentCheckpoint checkpoint;
  std::string error;
  // A gtest ASSERT needs a function that returns void, so a failed capture is only recorded here
  // and the checkpoint is returned as it stands.
  EXPECT_TRUE(document.captureCheckpoint(checkpoint, &error)) << error;
  return checkpoint;
}

// The id must name a line that exists, because the result of findLine is dereferenced without a
// check.
Vec2 lineStart(const Document& document, std::uint64_t id) {
  return document.store.findLine(id)->a;
}

TEST(McpCommandBridge, SetCurrentLayerPreviewsOnACopyAndCommitsIntoTheJournal) {
  McpFixture mcp;
  // Taken before the preview, so that comparing with it afterwards shows whether the live drawing
  // moved at all.
  const DocumentCheckpoint untouched = checkpointOf(mcp.document);
  const McpPreviewSummary summary =
      previewOk(mcp, "set_current_layer", tokenInputs({"NEW", "Walls"}));
  EXPECT_EQ(summary.message, "Layer created: Walls");
  EXPECT_TRUE(summary.documentChanged);
  // The counts describe the copy: a new document has one layer and NEW makes it two, while the
  // live drawing still has no Walls until the commit.
  EXPECT_EQ(summary.layersBefore, 1u);
  EXPECT_EQ(summary.layersAfter, 2u);
  EXPECT_TRUE(sameCheckpointState(checkpointOf(mcp.document), untouched));
  EXPECT_FALSE(mcp.document.layers.findIdByName("Walls"));

  std::string error;
  ASSERT_TRUE(mcp.service.commitPreview(summary.previewId, &error)) << error;
  const std::optional<std::uint32_t> walls = mcp.document.layers.findIdByName("Walls");
  EXPECT_TRUE(walls);
  EXPECT_EQ(lastJournalLabel(mcp.sessions), "MCP set_current_layer");
  // The journal can take the commit back.
  ASSERT_TRUE(mcp.sessions.undo(nullptr, &error)) << error;
  EXPECT_FALSE(mcp.document.layers.findIdByName("Walls"));
}

TEST(McpCommandBridge, MirrorCommitMapsTheEntityAndSelectsIt) {
  McpFixture mcp;
  addFiveLines(mcp.document);
  const McpPreviewSummary summary = previewOk(mcp, "mirror", tokenInputs({"5", "0,0", "0,10"}));
  EXPECT_EQ(summary.message, "MIRROR complete");
  EXPECT_TRUE(summary.documentChanged);
  EXPECT_EQ(summary.selectionAfter, 1u);
  // The preview has already reported a change, yet the live line must still stand at x = 5.
  EXPECT_EQ(lineStart(mcp.document, 5).x, 5.0);

  std::string error;
  ASSERT_TRUE(mcp.service.commitPreview(summary.previewId, &error)) << error;
  // The mirrored geometry is found under the old id 5: the line itself is mapped, with no copy
  // beside it.
  EXPECT_EQ(lineStart(mcp.document, 5).x, -5.0);
  EXPECT_EQ(mcp.document.selectedEntities, std::vector<std::uint64_t>({5}));
  EXPECT_EQ(lastJournalLabel(mcp.sessions), "MCP mirror");
}

TEST(McpCommandBridge, MoveRotateAndOffsetRunThroughPreviewAndCommit) {
  struct Case {
    const char* tool;
    std::vector<McpCommandInput> inputs;
    const char* messagePrefix;
    Vec2 startAfter;  // of line 5
    std::uint64_t entitiesAfter;
  };
  const Case cases[] = {
      {"move", tokenInputs({"5", "0,0", "10,1"}), "MOVE complete", {15, 1}, 5},
      {"rotate", tokenInputs({"5", "0,0", "90"}), "ROTATE complete", {0, 5}, 5},
      {"offset", tokenInputs({"5", "2", "9,1"}), "OFFSET created", {5, 0}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // A new fixture for each row keeps the counts, the ids and the journal of one command from
    // leaking into the next.
    McpFixture mcp;
    addFiveLines(mcp.document);
    const McpPreviewSummary summary = previewOk(mcp, c.tool, c.inputs);
    // rfind with position 0 can match only at the very start, so it returns 0 when the message
    // begins with the prefix and npos otherwise; text after the prefix is free.
    EXPECT_EQ(summary.message.rfind(c.messagePrefix, 0), 0u) << summary.message;
    EXPECT_EQ(summary.entitiesBefore, 5u);
    EXPECT_EQ(summary.entitiesAfter, c.entitiesAfter);
    // The summary's entitiesAfter belongs to the copy; the live store must still hold five, even
    // for OFFSET.
    EXPECT_EQ(mcp.document.store.entityIndex.size(), 5u);

    std::string error;
    ASSERT_TRUE(mcp.service.commitPreview(summary.previewId, &error)) << error;
    EXPECT_EQ(mcp.document.store.entityIndex.size(), c.entitiesAfter);
    // Floating-point trigonometry need not turn (5,0) into exactly (0,5), so the coordinates are
    // compared within a tolerance.
    EXPECT_NEAR(lineStart(mcp.document, 5).x, c.startAfter.x, 1e-9);
    EXPECT_NEAR(lineStart(mcp.document, 5).y, c.startAfter.y, 1e-9);
    EXPECT_EQ(lastJournalLabel(mcp.sessions), std::string("MCP ") + c.tool);
  }
}

TEST(McpCommandBridge, ALiveEditAfterThePreviewMakesTheCommitStale) {
  McpFixture mcp;
  addFiveLines(mcp.document);
  const McpPreviewSummary stale = previewOk(mcp, "mirror", tokenInputs({"5", "0,0", "0,10"}));
  Vec2 a{20, 20}, b{21, 21};
  const std::uint64_t added = mcp.document.store.addLine(a, b, EntityStyle{});
  // Taken after the edit, so the later comparison shows that the refused commit neither applied
  // the mirror nor undid the edit.
  const DocumentCheckpoint edited = checkpointOf(mcp.document);

  std::string error;
  EXPECT_FALSE(mcp.service.commitPreview(stale.previewId, &error));
  EXPECT_EQ(error, "MCP preview is stale: document changed after preview");
  EXPECT_TRUE(sameCheckpointState(checkpointOf(mcp.document), edited));
  EXPECT_EQ(lineStart(mcp.document, 5).x, 5.0);

  // A preview made after the edit commits normally and keeps the edit.
  const McpPreviewSummary fresh = previewOk(mcp, "mirror", tokenInputs({"5", "0,0", "0,10"}));
  ASSERT_TRUE(mcp.service.commitPreview(fresh.previewId, &error)) << error;
  EXPECT_EQ(lineStart(mcp.document, 5).x, -5.0);
  EXPECT_TRUE(mcp.document.store.containsEntity(added));
}

TEST(McpCommandBridge, InputsMustMatchTheCommandsPrompts) {
  McpFixture mcp;
  addFiveLines(mcp.document);
  // Two answers cover the selection and the first point. The command is then still waiting, and
  // the error names the prompt that got no answer.
  EXPECT_EQ(previewError(mcp, "mirror", tokenInputs({"5", "0,0"})),
            "MCP preview incomplete: Specify second point of mirror line:");
  EXPECT_EQ(previewError(mcp, "mirror", tokenInputs({})),
            "MCP preview incomplete: Select objects:");
  // NEW and Walls already finish the command, so SET has no prompt left to answer and the whole
  // preview is refused.
  EXPECT_EQ(previewError(mcp, "set_current_layer", tokenInputs({"NEW", "Walls", "SET"})),
            "MCP received extra input after command completed");
  // Here an answer was given but the prompt did not accept it, which is reported differently from
  // an answer that is absent.
  EXPECT_EQ(previewError(mcp, "mirror", tokenInputs({"nothing"})),
            "MCP command input failed: Select objects:");
  // Failed previews take no id and store nothing.
  EXPECT_EQ(previewOk(mcp, "set_current_layer", tokenInputs({"NEW", "Walls"})).previewId, 1u);
}

TEST(McpCommandBridge, RefusesToolsOutsideTheWriteContract) {
  McpFixture mcp;
  McpPreview preview;
  std::string error;
  // Tool names are matched by case: "move" is a tool, "Move" is unknown.
  EXPECT_FALSE(mcp.bridge.preview("Move", {}, preview, &error));
  EXPECT_EQ(error, "MCP: unknown tool");
  // A reading tool is known to the registry but cannot be previewed, and it gets an error of its
  // own.
  EXPECT_FALSE(mcp.bridge.preview("get_layers", {}, preview, &error));
  EXPECT_EQ(error, "MCP: tool is read-only");
  EXPECT_FALSE(preview.valid);
  // The refused calls left the preview invalid, and commit turns such a preview away.
  EXPECT_FALSE(mcp.bridge.commit(preview, &error));
  EXPECT_EQ(error, "MCP: preview is not valid");
  // A command preview whose tool no longer runs that command through the registry.
  ASSERT_TRUE(mcp.bridge.preview("set_current_layer", tokenInputs({"NEW", "A"}), preview, &error));
  // Each round changes only the command name in a fresh copy of a valid preview. Another command
  // and an empty name are both refused, so commit checks the pair of tool and command again
  // instead of relying on the check made at preview time.
  for (const char* command : {"MOVE", ""}) {
    McpPreview changed = preview;
    changed.commandName = command;
    EXPECT_FALSE(mcp.bridge.commit(changed, &error));
    EXPECT_EQ(error, "MCP: preview tool contract no longer matches registry");
  }
  // The reverse case: the command name stays and the tool name is swapped for a reading tool.
  McpPreview renamed = preview;
  renamed.toolName = "get_layers";
  EXPECT_FALSE(mcp.bridge.commit(renamed, &error));
  EXPECT_EQ(error, "MCP: preview tool contract no longer matches registry");
  EXPECT_FALSE(mcp.document.layers.findIdByName("A"));
}

TEST(McpCommandBridge, AnUnchangedResultCanStillBeCommitted) {
  McpFixture mcp;
  // Layer 0 is already current in a new document, so SET succeeds with nothing to change. The
  // commit must not treat that as a failure.
  const McpPreviewSummary summary = previewOk(mcp, "set_current_layer", tokenInputs({"SET", "0"}));
  EXPECT_EQ(summary.message, "Current layer: 0");
  EXPECT_FALSE(summary.documentChanged);
  std::string error;
  EXPECT_TRUE(mcp.service.commitPreview(summary.previewId, &error)) << error;
}

// The selection is not part of a checkpoint, so the rollback puts it back on its own.
TEST(McpCommandBridge, ACommitTheJournalRefusesIsRolledBack) {
  // Without a session the preview still works, because only the commit needs the journal; the
  // failure therefore comes at the journal step.
  McpFixture mcp(/*startSession=*/false);
  addFiveLines(mcp.document);
  mcp.document.setEntitySelection({2});
  const DocumentCheckpoint before = checkpointOf(mcp.document);
  const McpPreviewSummary summary = previewOk(mcp, "mirror", tokenInputs({"5", "0,0", "0,10"}));
  std::string error;
  EXPECT_FALSE(mcp.service.commitPreview(summary.previewId, &error));
  EXPECT_EQ(error, "MCP journal commit failed: active document session is incomplete");
  EXPECT_TRUE(sameCheckpointState(checkpointOf(mcp.document), before));
  EXPECT_EQ(lineStart(mcp.document, 5).x, 5.0);
  EXPECT_EQ(mcp.document.selectedEntities, std::vector<std::uint64_t>({2}));
}

}  // namespace
}  // namespace kv
