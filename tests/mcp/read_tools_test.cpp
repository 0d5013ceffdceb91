// The seven read tools of the tool service, answered from the live drawing.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "core/path/utf8_path.h"
#include "core/store/geometry_store.h"
#include "tests/mcp/mcp_fixture.h"
#include "xref/xref_registry.h"

namespace kv {
namespace {

using test::McpFixture;

// The two points stay unset, so a tool that needs them would refuse this argument.
McpReadArguments entityArgument(std::uint64_t id) {
  McpReadArguments arguments;
  arguments.entityId = id;
  return arguments;
}

McpReadArguments points(Vec2 a, Vec2 b) {
  McpReadArguments arguments;
  arguments.firstPoint = a;
  arguments.secondPoint = b;
  return arguments;
}

// Runs a tool that must succeed and returns its JSON as plain text, so the tests fix the order of
// keys and the form of numbers too. A failure is recorded with the tool's own error and the test
// goes on.
std::string answerOf(McpToolService& service, std::string_view tool,
                     const McpReadArguments& arguments = {}) {
  const McpReadResult result = service.runReadTool(tool, arguments);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.error.empty());
  return result.json;
}

// The counterpart of answerOf: a refusal must carry no JSON at all, so a caller can never mistake
// a partial answer for a result.
std::string refusalOf(McpToolService& service, std::string_view tool,
                      const McpReadArguments& arguments = {}) {
  const McpReadResult result = service.runReadTool(tool, arguments);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.json.empty());
  return result.error;
}

// Names are matched with their case, so Get_layers is unknown. commit_preview is not a tool of
// this service's table either, while move and select_entities are known but have to go through a
// preview.
TEST(McpReadTools, RefusesUnknownAndWriteTools) {
  McpFixture mcp;
  EXPECT_EQ(refusalOf(mcp.service, "Get_layers"), "MCP service: unknown tool");
  EXPECT_EQ(refusalOf(mcp.service, "commit_preview"), "MCP service: unknown tool");
  EXPECT_EQ(refusalOf(mcp.service, "move"), "MCP service: write tool requires preview/commit");
  EXPECT_EQ(refusalOf(mcp.service, "select_entities"),
            "MCP service: write tool requires preview/commit");
}

TEST(McpReadTools, DocumentInfoCountsTheDrawing) {
  McpFixture mcp;
  Vec2 a{0, 0}, b{1, 1};
  mcp.document.store.addLine(a, b, EntityStyle{});
  // The new document already has layer 0, so adding Walls makes two. The answer gives the current
  // layer by its id and not its name.
  const std::uint32_t walls = *mcp.document.layers.ensureLayer("Walls");
  mcp.document.layers.setCurrentLayer(walls);
  mcp.document.plotStyles.enabled = true;
  EXPECT_EQ(answerOf(mcp.service, "get_document_info"),
            "{\"entities\":1,\"layers\":2,\"block_definitions\":0,\"block_instances\":0,"
            "\"xrefs\":0,\"current_layer\":" +
                std::to_string(walls) + ",\"geometry_revision\":" +
                std::to_string(mcp.document.store.changeCount) + ",\"ctb_enabled\":true}");
}

TEST(McpReadTools, SelectionListsIdsInStoredOrder) {
  McpFixture mcp;
  EXPECT_EQ(answerOf(mcp.service, "get_selection"),
            "{\"entities\":[],\"blocks\":[],\"semantic_count\":0}");
  // No entity or instance with these ids exists in this document. The tool prints the stored lists
  // without sorting them or looking the ids up.
  mcp.document.setEntitySelection({9, 4, 7});
  mcp.document.setInstanceSelection({12});
  EXPECT_EQ(answerOf(mcp.service, "get_selection"),
            "{\"entities\":[9,4,7],\"blocks\":[12],\"semantic_count\":0}");
}

TEST(McpReadTools, LayersEscapeTheirNames) {
  McpFixture mcp;
  const std::uint32_t id = *mcp.document.layers.ensureLayer(std::string("a\"b\\c\td\x01"));
  mcp.document.layers.setLayerLocked(id, true);
  // Colours are printed as decimal numbers: 0x123456 is 18 * 65536 + 52 * 256 + 86 = 1193046.
  mcp.document.layers.setLayerColor(id, 0x123456);
  EXPECT_EQ(answerOf(mcp.service, "get_layers"),
            "[{\"id\":0,\"name\":\"0\",\"color\":16777215,\"linetype\":\"Continuous\",\"on\":true,"
            "\"frozen\":false,\"locked\":false,\"plottable\":true},"
            "{\"id\":" +
                std::to_string(id) +
                ",\"name\":\"a\\\"b\\\\c\\td\\u0001\",\"color\":1193046,"
                "\"linetype\":\"Continuous\",\"on\":true,\"frozen\":false,\"locked\":true,"
                "\"plottable\":true}]");
}

TEST(McpReadTools, EntityGivesTypeLayerColourAndBounds) {
  McpFixture mcp;
  EntityStyle style;
  // What remains is 0x102030, printed as 16 * 65536 + 32 * 256 + 48 = 1056816.
  style.color = 0xAB102030;  // the top byte is not part of the colour
  style.layerId = 0;
  // The line falls from left to right, so the box has to mix the two ends: min_x and max_y come
  // from a, max_x and min_y from b.
  Vec2 a{1, 2}, b{4.5, -0.5};
  const std::uint64_t line = mcp.document.store.addLine(a, b, style);
  EXPECT_EQ(answerOf(mcp.service, "get_entity", entityArgument(line)),
            "{\"id\":" + std::to_string(line) +
                ",\"type\":\"line\",\"layer\":0,\"color\":1056816,\"bounds\":{\"min_x\":1,"
                "\"min_y\":-0.5,\"max_x\":4.5,\"max_y\":2}}");
  // The id after the only line belongs to nothing. An unknown id and a missing id are told apart
  // by their messages.
  EXPECT_EQ(refusalOf(mcp.service, "get_entity", entityArgument(line + 1)),
            "get_entity: entity not found");
  EXPECT_EQ(refusalOf(mcp.service, "get_entity"), "get_entity requires entity id");
}

TEST(McpReadTools, DistanceIsEuclideanAndRefusesAnOverflow) {
  McpFixture mcp;
  EXPECT_EQ(answerOf(mcp.service, "measure_distance", points({2, 3}, {2, 3})), "{\"distance\":0}");
  EXPECT_EQ(answerOf(mcp.service, "measure_distance", points({0, 0}, {3, 4})), "{\"distance\":5}");
  // Numbers are printed with up to 17 significant digits, enough to read back the same double; 0.1
  // therefore shows its stored value.
  EXPECT_EQ(answerOf(mcp.service, "measure_distance", points({0, 0}, {0.1, 0})),
            "{\"distance\":0.10000000000000001}");
  // Two far finite points lie farther apart than any number: an error, never a null distance.
  const double far = std::numeric_limits<double>::max();
  // The difference in x is twice the largest double and becomes infinite, which JSON cannot
  // express as a number.
  EXPECT_EQ(refusalOf(mcp.service, "measure_distance", points({-far, 0}, {far, 0})),
            "measure_distance: distance overflows");
  // Squares that overflow do not make the distance overflow.
  EXPECT_EQ(answerOf(mcp.service, "measure_distance", points({0, 0}, {far / 2, far / 2})),
            "{\"distance\":1.2711610061536462e+308}");
  // Only the second point is missing, which must be refused and not be read as the origin.
  McpReadArguments one;
  one.firstPoint = Vec2{0, 0};
  EXPECT_EQ(refusalOf(mcp.service, "measure_distance", one),
            "measure_distance requires two points");
}

TEST(McpReadTools, AreaOfClosedObjectsOnly) {
  McpFixture mcp;
  GeometryStore& store = mcp.document.store;
  // The second loop is a hole: 10 * 10 less 5 * 5 leaves 75.
  const std::uint64_t surface =
      store.addSurface({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {7, 2}, {7, 7}, {2, 7}}},
                       EntityStyle{}, SurfaceMaterial{});
  const Vec2 open[] = {{0, 0}, {10, 0}, {10, 10}};
  // The flag false leaves the path open. Its three corners would enclose an area if the tool
  // closed them by itself, and that must not happen.
  const std::uint64_t polyline = store.addPath(open, false, EntityKind::kPolyline, EntityStyle{});
  EXPECT_EQ(answerOf(mcp.service, "measure_area", entityArgument(surface)), "{\"area\":75}");
  EXPECT_EQ(refusalOf(mcp.service, "measure_area", entityArgument(polyline)),
            "measure_area: entity has no measurable closed area");
  // An id that does not exist gets the same answer as an open object; only a missing id has a
  // message of its own.
  EXPECT_EQ(refusalOf(mcp.service, "measure_area", entityArgument(999)),
            "measure_area: entity has no measurable closed area");
  EXPECT_EQ(refusalOf(mcp.service, "measure_area"), "measure_area requires entity id");
}

TEST(McpReadTools, XrefsFromTheLiveRegistryAreCleanAuthority) {
  McpFixture mcp;
  // The document refers to the registry through a weak pointer, so this shared pointer has to live
  // until the last query.
  auto registry = std::make_shared<XrefRegistry>();
  const std::uint64_t missing =
      registry->registerSourceState("/no/such/folder/Site Plan.dwg", kXrefSourceUnavailable);
  XrefPlacement placed;
  // The source is registered as unavailable, so the entry reads missing and not loaded. Overlay
  // and enabled are passed through, the latter as "visible", and the name is the last part of the
  // source's path.
  placed.source = missing;
  placed.overlay = 1;
  placed.enabled = 0;
  placed.key = "1A";
  const std::uint64_t first = registry->registerPlacement(placed);
  // A placement whose source the registry does not hold keeps its own path.
  XrefPlacement orphan;
  orphan.source = 77;
  // The name has to be cut from the path at the backslashes, on this platform too, and each
  // backslash is doubled in the JSON.
  orphan.path = "C:\\refs\\Grid.dwg";
  orphan.key = "1B";
  const std::uint64_t second = registry->insertPlacementRecord(orphan);
  mcp.document.xrefRegistryWeak = registry;
  EXPECT_EQ(answerOf(mcp.service, "query_xrefs"),
            "[{\"id\":" + std::to_string(first) +
                ",\"parent\":0,\"source\":" + std::to_string(missing) +
                ",\"name\":\"Site Plan.dwg\",\"path\":\"/no/such/folder/Site Plan.dwg\","
                "\"status\":\"missing\",\"overlay\":true,\"loaded\":false,\"visible\":false,"
                "\"locked\":false,\"clean_authority\":true},"
                "{\"id\":" +
                std::to_string(second) +
                ",\"parent\":0,\"source\":77,\"name\":\"Grid.dwg\","
                "\"path\":\"C:\\\\refs\\\\Grid.dwg\",\"status\":\"unresolved\",\"overlay\":false,"
                "\"loaded\":false,\"visible\":true,\"locked\":false,\"clean_authority\":true}]");
  // The query lists two placements, but only one source is registered, and the count given here is
  // 1.
  EXPECT_NE(answerOf(mcp.service, "get_document_info").find("\"xrefs\":1,"), std::string::npos);
}

TEST(McpReadTools, XrefsFromTheStoredTreeAreNotCleanAuthority) {
  McpFixture mcp;
  // No registry is attached, so the answer comes from the tree saved in the document. The node's
  // id serves as both id and source, the name is the stored CORE and not the file name, and the
  // path is the relative one.
  const std::uint32_t node =
      mcp.document.xrefTree.addNode(0, "refs/Core.dwg", "/abs/refs/Core.dwg", kXrefNodeCycle, 1,
                                    Aabb2{}, "CORE", "2F", 1, {"2F"}, 1, {});
  EXPECT_EQ(answerOf(mcp.service, "query_xrefs"),
            "[{\"id\":" + std::to_string(node) +
                ",\"parent\":0,\"source\":" + std::to_string(node) +
                ",\"name\":\"CORE\",\"path\":\"refs/Core.dwg\",\"status\":\"cycle\","
                "\"overlay\":true,\"loaded\":false,\"visible\":true,\"locked\":false,"
                "\"clean_authority\":false}]");
}

TEST(McpReadTools, AReferencePathThatIsNotUtf8IsAFailureNotAnException) {
  McpFixture mcp;
  auto registry = std::make_shared<XrefRegistry>();
  XrefPlacement placement;
  placement.source = 5;
  // The byte 0xff never occurs in UTF-8. The dot after it is no hex digit and so ends the escape.
  placement.path = std::string("/refs/bad\xff.dwg");
  placement.key = "1";
  // The registry takes the path as it is; the trouble starts only when the query converts it.
  ASSERT_NE(registry->insertPlacementRecord(placement), 0u);
  mcp.document.xrefRegistryWeak = registry;
  const McpReadResult result = mcp.service.runReadTool("query_xrefs", {});
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.json.empty());
  std::string conversionMessage;
  // The wording of the exception depends on the standard library, so the expected text is taken
  // from the same conversion and not written out.
  try {
    pathToUtf8(placement.path);
  } catch (const std::system_error& error) {
    conversionMessage = error.what();
  }
  // Without this check two empty texts would compare equal if the conversion did not throw.
  EXPECT_FALSE(conversionMessage.empty());
  EXPECT_EQ(result.error, conversionMessage);
}

}  // namespace
}  // namespace kv
