// Write tools fed the way a canvas feeds the command: points, picked entities with their pick
// positions and picked block instances, and the tools whose commands collect picks (JOIN,
// PLANARSRF, ARRAYCURVE) or finish at their start (LAYERADD).
#include "mcp/command_bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mcp/mcp_fixture.h"

namespace kv {
namespace {

using test::blockInput;
using test::entityInput;
using test::lastJournalLabel;
using test::McpFixture;
using test::pointInput;
using test::previewError;
using test::previewOk;
using test::tokenInput;

std::uint64_t addLine(Document& document, Vec2 a, Vec2 b) {
  return document.store.addLine(a, b, EntityStyle{});
}

// Only four corners are given; the true argument closes the loop, which the planar surface test
// relies on as its boundary.
std::uint64_t addClosedSquare(Document& document) {
  std::vector<PolylineVertex> vertices;
  for (const Vec2 point : {Vec2{0, 0}, Vec2{4, 0}, Vec2{4, 4}, Vec2{0, 4}})
    vertices.push_back({point});
  return document.store.addPolyline(vertices, true, EntityStyle{});
}

// Previews, checks that the live drawing kept its entity and layer counts, commits and checks the
// journal entry.
McpPreviewSummary previewAndCommit(McpFixture& mcp, std::string_view tool,
                                   const std::vector<McpCommandInput>& inputs) {
  // Counts are taken before the preview, because the summary describes the drawing as it would be
  // afterwards, not the live one.
  const std::size_t entities = mcp.document.store.entityIndex.size();
  const std::size_t layers = mcp.document.layers.records().size();
  const McpPreviewSummary summary = previewOk(mcp, tool, inputs);
  EXPECT_TRUE(summary.documentChanged);
  // These checks must stay before the commit, which is expected to change the counts.
  EXPECT_EQ(mcp.document.store.entityIndex.size(), entities);
  EXPECT_EQ(mcp.document.layers.records().size(), layers);
  std::string error;
  EXPECT_TRUE(mcp.service.commitPreview(summary.previewId, &error)) << error;
  // The label is built from the tool name as passed in, so it reads "MCP join" and not the
  // command's own name.
  EXPECT_EQ(lastJournalLabel(mcp.sessions), "MCP " + std::string(tool));
  return summary;
}

TEST(McpCanvasInputs, CreateLayerAddsACurrentLayer) {
  McpFixture mcp;
  const McpPreviewSummary summary = previewAndCommit(mcp, "create_layer", {});
  // The fresh document has one layer already, and the new one makes two.
  EXPECT_EQ(summary.layersAfter, 2u);
  const LayerRecord current = mcp.document.layers.currentLayer();
  EXPECT_NE(current.id, 0u);
  EXPECT_EQ(summary.message,
            "Layer added/current: " + current.name + " (#" + std::to_string(current.id) + ")");
  // The command finishes as soon as it starts, so even a single token is too much and fails the
  // preview.
  EXPECT_EQ(previewError(mcp, "create_layer", {tokenInput("X")}),
            "MCP received extra input after command completed");
}

TEST(McpCanvasInputs, JoinOfTwoPickedLinesReplacesThemByOne) {
  McpFixture mcp;
  const std::uint64_t a = addLine(mcp.document, {0, 0}, {1, 0});
  const std::uint64_t b = addLine(mcp.document, {1, 0}, {2, 1});
  // The empty token ends the picking, like pressing Enter; the command takes any number of lines
  // and cannot tell otherwise that the second was the last.
  const McpPreviewSummary summary =
      previewAndCommit(mcp, "join", {entityInput(a), entityInput(b), tokenInput("")});
  EXPECT_EQ(summary.entitiesAfter, 1u);
  ASSERT_EQ(mcp.document.selectedEntities.size(), 1u);
  // The id of the joined entity is not known in advance, so it is taken from the selection, which
  // the command leaves on its result, and then matched with the message.
  const std::uint64_t joined = mcp.document.selectedEntities[0];
  EXPECT_EQ(summary.message, "JOIN created #" + std::to_string(joined));
  EXPECT_FALSE(mcp.document.store.containsEntity(a));
  EXPECT_FALSE(mcp.document.store.containsEntity(b));
  EXPECT_TRUE(mcp.document.store.containsEntity(joined));
}

TEST(McpCanvasInputs, PlanarSurfaceOfAPickedLoop) {
  McpFixture mcp;
  const std::uint64_t loop = addClosedSquare(mcp.document);
  const McpPreviewSummary summary =
      previewAndCommit(mcp, "planarsrf", {entityInput(loop), tokenInput("")});
  ASSERT_EQ(mcp.document.selectedEntities.size(), 1u);
  const std::uint64_t surface = mcp.document.selectedEntities[0];
  EXPECT_EQ(summary.message, "PLANARSRF created Surface #" + std::to_string(surface));
  EXPECT_EQ(mcp.document.store.entityKind(surface),
            static_cast<std::uint8_t>(EntityKind::kSurface));
  // Unlike JOIN, this command keeps what was picked: the loop remains beside the new surface.
  EXPECT_TRUE(mcp.document.store.containsEntity(loop));
}

TEST(McpCanvasInputs, ArrayCurveCopiesAPickedSourceAlongAPickedPath) {
  McpFixture mcp;
  const std::uint64_t path = addLine(mcp.document, {0, 10}, {100, 10});
  const std::uint64_t source = addLine(mcp.document, {0, 0}, {1, 0});
  // Order matters: the source is picked first, then the path, then the count is typed. Three
  // copies plus the retained source and path make the five entities expected below.
  const McpPreviewSummary summary = previewAndCommit(
      mcp, "arraycurve", {entityInput(source), entityInput(path), tokenInput("3")});
  EXPECT_EQ(summary.message, "ARRAYPATH placed 3 new object(s); source and path retained.");
  EXPECT_EQ(summary.entitiesAfter, 5u);
  EXPECT_EQ(mcp.document.selectedEntities.size(), 3u);
  EXPECT_TRUE(mcp.document.store.containsEntity(source));
  EXPECT_TRUE(mcp.document.store.containsEntity(path));
  // The path cannot also be the source.
  EXPECT_EQ(previewError(mcp, "arraycurve", {entityInput(path), entityInput(path)}),
            "MCP command input failed: ARRAYPATH: the reference path cannot also be a source "
            "object.");
}

TEST(McpCanvasInputs, PickedEntitiesAndPointsDriveTheEditTools) {
  struct Case {
    const char* tool;
    std::vector<McpCommandInput> inputs;
    Vec2 startAfter;  // of the line from (5,0) to (5,2)
    std::size_t entitiesAfter;
  };
  // The inputs are built before any document exists, so they need the line's id in advance. The
  // first entity of a fresh store gets 1, and the ASSERT_EQ in the loop stops the test if that
  // changes.
  constexpr std::uint64_t kLine = 1;
  // The start point (5, 0) moves by (10, 1) to (15, 1), turns 90 degrees about the origin to (0,
  // 5), and mirrors across the y axis to (-5, 0). Offset leaves it in place and adds a second line
  // at distance 2, on the side of the point (9, 1).
  const Case cases[] = {
      {"move", {entityInput(kLine), pointInput({0, 0}), pointInput({10, 1})}, {15, 1}, 1},
      {"rotate", {entityInput(kLine), pointInput({0, 0}), tokenInput("90")}, {0, 5}, 1},
      {"mirror", {entityInput(kLine), pointInput({0, 0}), pointInput({0, 10})}, {-5, 0}, 1},
      {"offset", {entityInput(kLine, Vec2{5, 1}), tokenInput("2"), pointInput({9, 1})}, {5, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // A new fixture for each tool, since the previous case has committed its change and used up id
    // 1.
    McpFixture mcp;
    ASSERT_EQ(addLine(mcp.document, {5, 0}, {5, 2}), kLine);
    const McpPreviewSummary summary = previewAndCommit(mcp, c.tool, c.inputs);
    EXPECT_EQ(summary.entitiesAfter, c.entitiesAfter);
    const std::optional<LineRecord> line = mcp.document.store.findLine(kLine);
    ASSERT_TRUE(line);
    // A tolerance is needed because rotating by 90 degrees goes through floating-point arithmetic
    // and need not give exactly 0.
    EXPECT_NEAR(line->a.x, c.startAfter.x, 1e-9);
    EXPECT_NEAR(line->a.y, c.startAfter.y, 1e-9);
  }
}

TEST(McpCanvasInputs, APickedBlockInstanceMovesWithPoints) {
  McpFixture mcp;
  const std::uint32_t definition =
      mcp.document.blocks.createDefinitionWithMembers("D", {addLine(mcp.document, {0, 0}, {1, 0})});
  // The instance starts with a default transform, so after the move its image of the origin is the
  // displacement itself, (10, 1).
  const std::uint64_t instance =
      mcp.document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  const McpPreviewSummary summary = previewAndCommit(
      mcp, "move", {blockInput(instance), pointInput({0, 0}), pointInput({10, 1})});
  EXPECT_EQ(summary.selectionAfter, 1u);
  const Vec2 at = mcp.document.blocks.instanceWorldTransform(instance).apply({0, 0});
  EXPECT_NEAR(at.x, 10.0, 1e-9);
  EXPECT_NEAR(at.y, 1.0, 1e-9);
  // The moved instance stays selected under its own id, which shows that it was changed in place
  // and not replaced by a copy.
  EXPECT_EQ(mcp.document.selectedInstances, std::vector<std::uint64_t>({instance}));
}

TEST(McpCanvasInputs, CanvasRefusalsFailThePreview) {
  McpFixture mcp;
  const std::uint64_t line = addLine(mcp.document, {0, 0}, {1, 0});
  // The first two ids do not exist. 1e300 is finite but outside the coordinate range. In the last
  // case each input is accepted, yet the command still waits for its second point, so the error is
  // the pending prompt and not an input failure.
  const struct {
    const char* tool;
    std::vector<McpCommandInput> inputs;
    const char* error;
  } cases[] = {
      {"move", {entityInput(999)}, "MCP command input failed: Invalid entity selection."},
      {"move",
       {blockInput(999)},
       "MCP command input failed: Invalid block selection for active command."},
      {"move",
       {entityInput(line), pointInput({1e300, 0})},
       "MCP command input failed: Point must be finite and within the CAD coordinate range."},
      {"move",
       {entityInput(line), pointInput({0, 0})},
       "MCP preview incomplete: Specify second point:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string error = previewError(mcp, c.tool, c.inputs);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace kv
