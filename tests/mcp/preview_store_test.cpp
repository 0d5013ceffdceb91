// The tool service's preview store, shown with select_entities previews: ids, eviction, and a
// preview consumed by one commit or discard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mcp/mcp_fixture.h"

namespace kv {
namespace {

using test::entityInputs;
using test::McpFixture;

// Adds upright lines of length 1 at x = 0, 1, 2 and so on. In a new document they get the ids 1 to
// count, which the tests rely on: after three lines, 3 is valid and 4 is unknown.
void addLines(Document& document, int count) {
  for (int i = 0; i < count; ++i) {
    Vec2 a{static_cast<double>(i), 0}, b{static_cast<double>(i), 1};
    document.store.addLine(a, b, EntityStyle{});
  }
}

// The inputs 5, 5, 7 shrink to 5, 7, so the message and selectionAfter say 2. The entity and layer
// counts stay equal because a selection changes no geometry.
TEST(McpPreviewStore, SelectionPreviewKeepsFirstOccurrencesAndCommitsThem) {
  McpFixture mcp;
  addLines(mcp.document, 8);
  mcp.document.setEntitySelection({1});
  std::string error;
  const McpPreviewSummary summary =
      mcp.service.createPreview("select_entities", entityInputs({5, 5, 7}), &error);
  ASSERT_TRUE(summary.ok) << error;
  EXPECT_EQ(summary.previewId, 1u);
  EXPECT_EQ(summary.message, "Selection preview: 2 entity(s)");
  EXPECT_EQ(summary.entitiesBefore, 8u);
  EXPECT_EQ(summary.entitiesAfter, 8u);
  EXPECT_EQ(summary.layersBefore, 1u);
  EXPECT_EQ(summary.layersAfter, 1u);
  EXPECT_EQ(summary.selectionBefore, 1u);
  EXPECT_EQ(summary.selectionAfter, 2u);
  EXPECT_FALSE(summary.documentChanged);
  // The live selection waits for the commit.
  EXPECT_EQ(mcp.document.selectedEntities, std::vector<std::uint64_t>({1}));

  ASSERT_TRUE(mcp.service.commitPreview(1, &error)) << error;
  EXPECT_EQ(mcp.document.selectedEntities, std::vector<std::uint64_t>({5, 7}));
  // The first commit used the preview up, so its id is now as unknown as one never given out.
  EXPECT_FALSE(mcp.service.commitPreview(1, &error));
  EXPECT_EQ(error, "MCP service: preview id not found");
}

TEST(McpPreviewStore, AnEmptySelectionPreviewClearsTheSelection) {
  McpFixture mcp;
  addLines(mcp.document, 2);
  mcp.document.setEntitySelection({1, 2});
  // The preview names entities only, yet its commit replaces the whole selection: the selected
  // instance has to go as well.
  mcp.document.setInstanceSelection({40});
  const McpPreviewSummary summary = mcp.service.createPreview("select_entities", {});
  ASSERT_TRUE(summary.ok);
  EXPECT_EQ(summary.message, "Selection preview: 0 entity(s)");
  ASSERT_TRUE(mcp.service.commitPreview(summary.previewId));
  EXPECT_TRUE(mcp.document.selectedEntities.empty());
  EXPECT_TRUE(mcp.document.selectedInstances.empty());
}

TEST(McpPreviewStore, RefusesUnknownIdsAndOtherInputKinds) {
  McpFixture mcp;
  addLines(mcp.document, 3);
  std::vector<McpCommandInput> token = {test::tokenInput("2")};
  // One unknown id refuses the whole list, although 2 exists. The token also reads "2", but its
  // kind is wrong and the value is not taken as an id.
  for (const std::vector<McpCommandInput>& inputs : {entityInputs({2, 4}), token}) {
    std::string error;
    const McpPreviewSummary summary = mcp.service.createPreview("select_entities", inputs, &error);
    EXPECT_FALSE(summary.ok);
    EXPECT_EQ(error, "MCP select_entities accepts only valid native entity ids");
  }
  // A failed preview takes no id.
  EXPECT_EQ(mcp.service.createPreview("select_entities", entityInputs({3})).previewId, 1u);
}

// Ids are checked when the preview is made and again at the commit. Entity 2 still exists, but the
// commit is all or nothing, so the old selection of 1 remains.
TEST(McpPreviewStore, ASelectionCommitNamingAnErasedEntityIsStale) {
  McpFixture mcp;
  addLines(mcp.document, 3);
  mcp.document.setEntitySelection({1});
  const McpPreviewSummary summary =
      mcp.service.createPreview("select_entities", entityInputs({2, 3}));
  ASSERT_TRUE(summary.ok);
  mcp.document.store.eraseEntity(3);
  std::string error;
  EXPECT_FALSE(mcp.service.commitPreview(summary.previewId, &error));
  EXPECT_EQ(error, "MCP selection preview is stale");
  EXPECT_EQ(mcp.document.selectedEntities, std::vector<std::uint64_t>({1}));
  // The failed commit consumed the preview.
  EXPECT_FALSE(mcp.service.commitPreview(summary.previewId, &error));
  EXPECT_EQ(error, "MCP service: preview id not found");
}

TEST(McpPreviewStore, IdsCountUpAndTheSeventeenthEvictsTheOldest) {
  McpFixture mcp;
  addLines(mcp.document, 1);
  // No preview is committed or discarded in this loop, so the store has to make room by itself
  // when the seventeenth arrives.
  for (std::uint64_t id = 1; id <= 17; ++id) {
    EXPECT_EQ(mcp.service.createPreview("select_entities", entityInputs({1})).previewId, id);
  }
  std::string error;
  EXPECT_FALSE(mcp.service.commitPreview(1, &error));
  EXPECT_EQ(error, "MCP service: preview id not found");
  // Discarding 2 to 17 succeeds for each, which shows that sixteen previews are kept and that only
  // id 1 was pushed out.
  for (std::uint64_t id = 2; id <= 17; ++id)
    EXPECT_TRUE(mcp.service.discardPreview(id)) << id;
}

TEST(McpPreviewStore, DiscardRemovesAPreviewOnce) {
  McpFixture mcp;
  addLines(mcp.document, 1);
  // Discarding an id that was never given out reports false and does not disturb the numbering.
  EXPECT_FALSE(mcp.service.discardPreview(1));
  const std::uint64_t id =
      mcp.service.createPreview("select_entities", entityInputs({1})).previewId;
  EXPECT_TRUE(mcp.service.discardPreview(id));
  EXPECT_FALSE(mcp.service.discardPreview(id));
  std::string error;
  // A discarded preview cannot be committed afterwards, and the error is the same as for an
  // unknown id.
  EXPECT_FALSE(mcp.service.commitPreview(id, &error));
  EXPECT_EQ(error, "MCP service: preview id not found");
}

TEST(McpPreviewStore, TheCounterSkipsZero) {
  McpFixture mcp;
  addLines(mcp.document, 1);
  // Zero is where an unsigned counter lands after its largest value. Setting it directly tests
  // that step: the preview gets 1 and the counter moves on to 2.
  mcp.service.nextPreviewId = 0;
  EXPECT_EQ(mcp.service.createPreview("select_entities", entityInputs({1})).previewId, 1u);
  EXPECT_EQ(mcp.service.nextPreviewId, 2u);
}

}  // namespace
}  // namespace kv
