// The tool table, the description texts, the input schemas as printed, and tools/list.
#include "mcp/tool_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "mcp/json_writer.h"
#include "tests/mcp/json_tree_samples.h"

namespace kv {
namespace {

// The printed schemas are compared as whole texts, so the order of the keys counts: they are
// printed alphabetically, whatever order they were built in.
const std::string kEntityIdSchema =
    R"({"additionalProperties":false,"properties":{"entity":{"minimum":0,"type":"integer"}},)"
    R"("required":["entity"],"type":"object"})";
const std::string kPointSchema =
    R"({"additionalProperties":false,"properties":{"x":{"type":"number"},"y":{"type":"number"}},)"
    R"("required":["x","y"],"type":"object"})";

// A missing key is recorded as a failure and answered with a null value. That value is static
// because the function returns a reference, which has to stay valid after the call.
const JsonValue& member(const JsonValue& object, std::string_view key) {
  const JsonValue* found = JsonValue::find(&object, key);
  EXPECT_NE(found, nullptr) << key;
  static const JsonValue kNull;
  return found ? *found : kNull;
}

// std::get throws if the value is not a string, so a missing or wrong member also ends the test
// that asked for it.
std::string stringOf(const JsonValue& value) {
  return std::get<std::string>(value.data);
}

// The table has three stretches: rows 0 to 6 read, row 7 selects, rows 8 to 16 run commands. A new
// row in the wrong place breaks these bounds and the lists below that go by position.
TEST(McpToolRegistry, HoldsSeventeenRowsWhoseIdIsTheirPosition) {
  ASSERT_EQ(McpToolRegistry.size(), 17u);
  for (std::size_t i = 0; i < McpToolRegistry.size(); ++i) {
    const McpToolRecord& row = McpToolRegistry[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.id, i);
    EXPECT_EQ(row.deterministic, 1);
    const bool write = i >= 7;
    EXPECT_EQ(row.previewTool, write ? 1 : 0);
    EXPECT_EQ(row.detachedPreview, write ? 1 : 0);
    EXPECT_EQ(row.writeKind, i < 7 ? kMcpReadTool : i == 7 ? kMcpSelectionTool : kMcpCommandTool);
    // Only the command rows name a command; the selection tool is a write tool without one.
    EXPECT_EQ(row.commandName.empty(), i <= 7);
  }
}

TEST(McpToolRegistry, FindsToolsByExactName) {
  ASSERT_TRUE(findMcpTool("move"));
  // The command name has to come from the table, because it is not always the tool's name in
  // capitals: set_current_layer runs LAYER and create_layer runs LAYERADD.
  EXPECT_EQ(findMcpTool("move")->commandName, "MOVE");
  EXPECT_EQ(findMcpTool("set_current_layer")->commandName, "LAYER");
  EXPECT_EQ(findMcpTool("create_layer")->commandName, "LAYERADD");
  EXPECT_EQ(findMcpTool("planarsrf")->id, 16u);
  // These cover other case, a trailing space, a mere prefix and the empty name. The last two are
  // offered to clients by mcpToolList but have no row here.
  for (const char* name :
       {"Move", "MOVE", "move ", "mov", "", "commit_preview", "discard_preview"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(findMcpTool(name));
  }
}

TEST(McpToolRegistry, PrintsTheInputSchemasExactly) {
  EXPECT_EQ(test::jsonText(mcpEntityIdSchema()), kEntityIdSchema);
  EXPECT_EQ(test::jsonText(mcpEmptyObjectSchema()),
            R"({"additionalProperties":false,"properties":{},"type":"object"})");
  EXPECT_EQ(test::jsonText(mcpPointSchema()), kPointSchema);
  // The point schema is placed whole under both a and b, so a change to it shows in this text
  // twice.
  EXPECT_EQ(test::jsonText(mcpDistanceSchema()),
            R"({"additionalProperties":false,"properties":{"a":)" + kPointSchema + R"(,"b":)" +
                kPointSchema + R"(},"required":["a","b"],"type":"object"})");
  EXPECT_EQ(test::jsonText(mcpSelectEntitiesSchema()),
            R"({"additionalProperties":false,"properties":{"entities":{"items":{"minimum":0,)"
            R"("type":"integer"},"type":"array"}},"required":["entities"],"type":"object"})");
  // Preview ids start at 1, unlike entity ids, whose schema allows 0.
  EXPECT_EQ(test::jsonText(mcpPreviewIdSchema()),
            R"({"additionalProperties":false,"properties":{"preview_id":{"minimum":1,)"
            R"("type":"integer"}},"required":["preview_id"],"type":"object"})");
  // Each input must match one of four forms, told apart by the constant in "kind". An entity's
  // "pick" is described but not required, and "inputs" itself may be left out, since the outer
  // object has no list of required keys.
  EXPECT_EQ(
      test::jsonText(mcpCommandInputsSchema()),
      R"({"additionalProperties":false,"properties":{"inputs":{"items":{"oneOf":[)"
      R"({"additionalProperties":false,"properties":{"kind":{"const":"token"},"value":{"type":"string"}},"required":["kind","value"],"type":"object"},)"
      R"({"additionalProperties":false,"properties":{"kind":{"const":"point"},"x":{"type":"number"},"y":{"type":"number"}},"required":["kind","x","y"],"type":"object"},)"
      R"({"additionalProperties":false,"properties":{"id":{"minimum":0,"type":"integer"},"kind":{"const":"entity"},"pick":)" +
          kPointSchema +
          R"(},"required":["kind","id"],"type":"object"},)"
          R"({"additionalProperties":false,"properties":{"id":{"minimum":0,"type":"integer"},"kind":{"const":"block"}},"required":["kind","id"],"type":"object"})"
          R"(]},"type":"array"}},"type":"object"})");
}

TEST(McpToolRegistry, ListsEighteenToolsOrNineteenWithCommitPermission) {
  for (const bool allowCommit : {false, true}) {
    SCOPED_TRACE(allowCommit);
    const JsonValue::Array tools = mcpToolList(allowCommit);
    // The 17 rows are followed by discard_preview, which makes 18. With permission commit_preview
    // is put between them at index 17, and discard_preview moves to 18.
    ASSERT_EQ(tools.size(), allowCommit ? 19u : 18u);
    // The table rows come first and in table order in both lists, so a row's position also finds
    // its entry.
    for (std::size_t i = 0; i < McpToolRegistry.size(); ++i) {
      EXPECT_EQ(stringOf(member(tools[i], "name")), McpToolRegistry[i].name);
      EXPECT_EQ(stringOf(member(tools[i], "description")), mcpToolDescription(McpToolRegistry[i]));
    }
    EXPECT_EQ(stringOf(member(tools.back(), "name")), "discard_preview");
    EXPECT_EQ(stringOf(member(tools.back(), "description")),
              "Discard a detached preview without changing the live document.");
    if (allowCommit) {
      EXPECT_EQ(stringOf(member(tools[17], "name")), "commit_preview");
      EXPECT_EQ(test::jsonText(member(tools[17], "inputSchema")),
                test::jsonText(mcpPreviewIdSchema()));
    }
    // Each entry has exactly its three members, printed in key order.
    EXPECT_EQ(test::jsonText(tools.back()).rfind(R"({"description":"Discard)", 0), 0u);
    EXPECT_EQ(std::get<JsonValue::Object>(tools.back().data).size(), 3u);
  }
}

TEST(McpToolRegistry, ChoosesEachToolsSchemaByItsId) {
  const JsonValue::Array tools = mcpToolList(false);
  const std::string empty = test::jsonText(mcpEmptyObjectSchema());
  const std::string commandInputs = test::jsonText(mcpCommandInputsSchema());
  // The first eight entries belong to rows 0 to 7 in order. The ninth stands for every command
  // tool.
  const std::string expected[] = {empty,           empty,
                                  empty,           kEntityIdSchema,
                                  empty,           test::jsonText(mcpDistanceSchema()),
                                  kEntityIdSchema, test::jsonText(mcpSelectEntitiesSchema()),
                                  commandInputs};
  for (std::size_t i = 0; i < McpToolRegistry.size(); ++i) {
    SCOPED_TRACE(McpToolRegistry[i].name);
    // The index stops at 8, so row 12 is compared with expected[8], the schema of typed command
    // inputs.
    EXPECT_EQ(test::jsonText(member(tools[i], "inputSchema")),
              expected[std::min<std::size_t>(i, 8)]);
  }
  // This list was asked for without commit permission, so index 17 is discard_preview; it takes a
  // preview id as the commit tool does.
  EXPECT_EQ(test::jsonText(member(tools[17], "inputSchema")), test::jsonText(mcpPreviewIdSchema()));
}

TEST(McpToolRegistry, DescribesEveryTool) {
  EXPECT_EQ(mcpToolDescription(McpToolRegistry[0]),
            "Read deterministic document counts, current layer, revision and CTB state.");
  EXPECT_EQ(mcpToolDescription(McpToolRegistry[6]),
            "Measure a closed native entity/surface area by entity id.");
  EXPECT_EQ(mcpToolDescription(McpToolRegistry[7]),
            "Preview replacement of the session entity selection. No geometry mutation occurs "
            "until commit policy permits it.");
  // All command tools share one text, so it must hold for each of them; what a single tool does
  // has to be read from its name.
  for (std::size_t i = 8; i < McpToolRegistry.size(); ++i) {
    EXPECT_EQ(mcpToolDescription(McpToolRegistry[i]),
              "Create a detached deterministic preview through Kalvenor CommandRuntime. Supply "
              "the command prompt sequence as typed inputs; the live document is unchanged until "
              "commit_preview.");
  }
  // Committing has no row in the table, so its text comes from a function of its own and not from
  // mcpToolDescription.
  EXPECT_EQ(mcpCommitPreviewDescription(),
            "Commit one previously detached preview. This tool exists only when the Kalvenor "
            "host was started with explicit commit permission.");
}

}  // namespace
}  // namespace kv
