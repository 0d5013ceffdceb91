// Window and crossing selection of imported DWG leaves.
#include "commands/selection/semantic_area_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/document.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::makeSemanticStore;
using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;
using test::stagingDocument;

std::vector<std::uint64_t> sourcesOf(const std::vector<DwgSemanticSelectionRef>& refs) {
  std::vector<std::uint64_t> ids;
  for (const DwgSemanticSelectionRef& ref : refs)
    ids.push_back(ref.sourceId);
  return ids;
}

class SemanticAreaSelectionTest : public ::testing::Test {
 protected:
  // Model space: a diagonal (0,0)-(10,10) and a short line (20,0)-(22,0); a block of two
  // lines, (0,0)-(1,0) and (0,5)-(1,5), inserted at (100,100).
  void SetUp() override {
    DwgStagingDocument d = stagingDocument();
    d.blocks.push_back(stagedBlock("PAIR", "B1"));
    d.entities.push_back(stagedLine({0, 0}, {10, 10}));
    d.entities.push_back(stagedLine({20, 0}, {22, 0}));
    d.entities.push_back(stagedLine({0, 0}, {1, 0}, 0));
    d.entities.push_back(stagedLine({0, 5}, {1, 5}, 0));
    d.entities.push_back(stagedInsert(0, {100, 100}));
    document.semanticStore = makeSemanticStore(std::move(d));
    ASSERT_NE(document.semanticStore, nullptr);
  }

  Document document;
};

TEST_F(SemanticAreaSelectionTest, WindowTakesWhollyInsideAndCrossingTakesDrawnParts) {
  // The box meets the diagonal's bounds but not the diagonal itself.
  EXPECT_TRUE(selectSemanticByBounds(document, {7, 1, 9, 3}, true).empty());
  EXPECT_EQ(sourcesOf(selectSemanticByBounds(document, {4, 4, 6, 6}, true)),
            (std::vector<std::uint64_t>{dwgSourceId(0)}));
  EXPECT_TRUE(selectSemanticByBounds(document, {4, 4, 6, 6}, false).empty());
  // A window on the short line's own edges holds it (closed intervals).
  const std::vector<DwgSemanticSelectionRef> window =
      selectSemanticByBounds(document, {20, 0, 22, 0}, false);
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0].sourceId, dwgSourceId(1));
  EXPECT_EQ(window[0].leafId, 0u);
  EXPECT_EQ(window[0].leafKey, 0u);
  EXPECT_EQ(window[0].bounds, (Aabb2{20, 0, 22, 0}));
  EXPECT_EQ(window[0].pickPoint, (Vec2{21, 0}));
  EXPECT_DOUBLE_EQ(window[0].tolerance, 0.1);
}

TEST_F(SemanticAreaSelectionTest, LeavesOfOneInsertAreOneReferenceWithUnitedBounds) {
  const std::vector<DwgSemanticSelectionRef> refs =
      selectSemanticByBounds(document, {90, 90, 110, 110}, false);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_NE(refs[0].leafKey, 0u);
  EXPECT_EQ(refs[0].bounds, (Aabb2{100, 100, 101, 105}));
  // Pick point and tolerance stay those of the first leaf met.
  const bool firstIsLower = refs[0].pickPoint == Vec2{100.5, 100};
  const bool firstIsUpper = refs[0].pickPoint == Vec2{100.5, 105};
  EXPECT_TRUE(firstIsLower || firstIsUpper);
  EXPECT_DOUBLE_EQ(refs[0].tolerance, 0.05);
}

TEST_F(SemanticAreaSelectionTest, GatesGiveNothing) {
  const Aabb2 all{-1000, -1000, 1000, 1000};
  EXPECT_EQ(selectSemanticByBounds(document, all, true).size(), 3u);
  EXPECT_TRUE(selectSemanticByBounds(document, {5, 5, 0, 0}, true).empty());  // inverted

  // A promoted model-space source is a native entity now; its leaf is not selected.
  document.dwgEditOverlay[dwgSourceId(0)] = 77;
  EXPECT_EQ(sourcesOf(selectSemanticByBounds(document, {-1, -1, 30, 30}, true)),
            (std::vector<std::uint64_t>{dwgSourceId(1)}));

  document.editScopeRoot = 1;
  EXPECT_TRUE(selectSemanticByBounds(document, all, true).empty());
  document.editScopeRoot = 0;
  document.semanticStore.reset();
  EXPECT_TRUE(selectSemanticByBounds(document, all, true).empty());
}

}  // namespace
}  // namespace kv
