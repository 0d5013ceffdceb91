// BLOCKEDIT, XREFEDIT, XCLIP and EXPLODE on a selected imported DWG object, typed or picked: the
// object becomes the native block instance made from it, or the command refuses and the drawing
// stays imported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"
#include "dwg/dwg_semantic_primitive.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/lazy_dwg_document.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;

// Staged entity indices of the drawing below.
constexpr std::uint64_t kFirstEdge = 0;
constexpr std::uint64_t kInsert = 4;
constexpr std::uint64_t kModelLine = 5;

// A hollow 10 x 10 square block "Frame" placed at (100, 0) by INSERT "2A" in `columns` cells 50
// apart, and a model-space LINE at y = 50.
DwgStagingDocument frameDrawing(std::int32_t columns = 1) {
  DwgStagingDocument staging = test::stagingDocument();
  staging.blocks.push_back(stagedBlock("Frame", "1F"));
  const Vec2 corners[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (int i = 0; i < 4; ++i) {
    // The modulo closes the ring: the last edge, i = 3, runs from (0, 10) back to (0, 0).
    DwgStagedEntity edge = stagedLine(corners[i], corners[(i + 1) % 4], 0);
    edge.handle = std::to_string(0x40 + i);
    edge.numericHandle = static_cast<std::uint64_t>(0x40 + i);
    staging.entities.push_back(edge);
  }
  DwgStagedEntity insert = stagedInsert(0, {100, 0}, -1, columns, 1);
  // The spacing has to agree with frameLeaf, which works out a cell's left side as 100 + 50 *
  // column. With two columns the second frame spans x = 150 to 160.
  insert.columnSpacing = 50;
  insert.handle = "2A";
  insert.numericHandle = 0x2A;
  staging.entities.push_back(insert);
  DwgStagedEntity line = stagedLine({0, 50}, {10, 50});
  line.handle = "30";
  line.numericHandle = 0x30;
  staging.entities.push_back(line);
  return staging;
}

// The bottom edge of the frame in INSERT cell `column`, as a window selects it: the pick point
// at the centre of the cell's frame, which is hollow.
DwgSemanticSelectionRef frameLeaf(std::uint64_t column, Vec2 pickPoint) {
  DwgSemanticSelectionRef ref;
  ref.sourceId = dwgSourceId(kFirstEdge);
  // The source id is the same edge in whichever cell it is drawn, so the key built from the INSERT
  // and the column is what tells one cell's leaf from another's.
  ref.leafId = dwgInstanceKey(0, kInsert, column, 0);
  ref.leafKey = ref.leafId;
  const double x = 100.0 + 50.0 * static_cast<double>(column);
  // The bounds cover the whole cell frame, not just the bottom edge. For column 1 they are 150 to
  // 160 by 0 to 10, so the centre pick (155, 5) lies 5 units from each edge, well past the 0.5
  // tolerance.
  ref.bounds = {x, 0, x + 10, 10};
  ref.pickPoint = pickPoint;
  ref.tolerance = 0.5;
  return ref;
}

// The model-space LINE as a selection. It is not reached through an INSERT, so leafId and leafKey
// keep their defaults, and a command that needs a block has none to find.
DwgSemanticSelectionRef modelLineLeaf() {
  DwgSemanticSelectionRef ref;
  ref.sourceId = dwgSourceId(kModelLine);
  ref.bounds = {0, 50, 10, 50};
  ref.pickPoint = {5, 50};
  ref.tolerance = 0.5;
  return ref;
}

// The top-level instance whose placement puts the block's origin at x.
std::uint64_t instanceAt(const Document& document, double x) {
  // The exact comparison works because the expected origins, 100 and 150, are whole numbers that a
  // double holds exactly. Nested instances are skipped, since their placement need not be the one
  // the test asks about.
  for (const BlockInstance& instance : document.blocks.instances()) {
    if (instance.parentInstanceId == 0 && instance.placement.apply({0, 0}) == Vec2{x, 0}) {
      return instance.instanceId;
    }
  }
  return 0;
}

// Runs one CommandRuntime on a document whose contents are swapped by load(). The document is
// declared first because the runtime is constructed from it.
class SemanticBlockPromotion : public ::testing::Test {
 protected:
  // Assigns over the existing document, so the runtime stays bound to the same object. The
  // selection is replaced with everything else, which is why tests set selectedSemantic after
  // loading.
  void load(std::int32_t columns = 1) { document = test::lazyDocument(frameDrawing(columns)); }
  Document document;
  CommandRuntime runtime{document};
};

TEST_F(SemanticBlockPromotion, SelectedInsertLeafBecomesItsInstance) {
  struct Case {
    const char* name;
    std::int32_t columns;
    std::uint64_t column;
    Vec2 pickPoint;
  };
  const Case cases[] = {
      {"picked on the edge", 1, 0, {105, 0.1}},
      {"window centre inside the hollow frame", 1, 0, {105, 5}},
      {"second cell of an array, hollow centre", 2, 1, {155, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.columns);
    document.selectedSemantic = {frameLeaf(c.column, c.pickPoint)};
    const CommandReply reply = runtime.execute("BLOCKEDIT");
    // The lookup comes after the command because the native instance exists only once the object
    // has been promoted. Column 1 looks for an origin at 100 + 50 = 150.
    const std::uint64_t expected = instanceAt(document, 100.0 + 50.0 * c.column);
    ASSERT_NE(expected, 0u);
    EXPECT_EQ(reply.message, "BLOCKEDIT entered block #" + std::to_string(expected));
    EXPECT_TRUE(reply.ok);
    EXPECT_FALSE(document.semanticStore);
    // The stack holds one id even in the later cases, because load() starts each case with a fresh
    // document.
    EXPECT_EQ(document.blockEditStack, (std::vector<std::uint64_t>{expected}));
  }
}

TEST_F(SemanticBlockPromotion, CommandsReportTheirOwnRefusal) {
  struct Case {
    const char* command;
    std::vector<DwgSemanticSelectionRef> selected;
    std::string message;
    bool promoted;
  };
  const DwgSemanticSelectionRef frame = frameLeaf(0, {105, 5});
  const Case cases[] = {
      {"BLOCKEDIT",
       {modelLineLeaf()},
       "BLOCKEDIT: selected imported DWG object is not a BLOCK/INSERT",
       false},
      {"EXPLODE",
       {modelLineLeaf()},
       "EXPLODE: selected imported DWG object is not a BLOCK/INSERT",
       false},
      {"BLOCKEDIT",
       {frame, modelLineLeaf()},
       "BLOCKEDIT: exactly one imported DWG object must be selected",
       false},
      // The promoted instance reaches the command, which then refuses a plain block.
      {"XCLIP", {frame}, "XCLIP: selected object is not an external-reference block.", true},
      {"XREFEDIT", {frame}, "XREFEDIT target is not an external-reference block.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    load();
    document.selectedSemantic = c.selected;
    EXPECT_EQ(runtime.execute(c.command), CommandReply::failure(c.message));
    // A null semanticStore is the mark of promotion: the document has gone native. Refusals made
    // before that point must leave the store in place.
    EXPECT_EQ(document.semanticStore == nullptr, c.promoted);
    // Checks only the refused cases, where no native entity may have been made; a promoted case
    // passes through the second operand.
    EXPECT_TRUE(document.store.entityIndex.empty() || c.promoted);
    if (!c.promoted) {
      EXPECT_EQ(document.selectedSemantic, c.selected);
      EXPECT_TRUE(document.blocks.instances().empty());
    } else {
      // Promotion also carries the selection over, from the imported leaf to the instance made for
      // it, so the command's own check sees a selected block.
      EXPECT_EQ(document.selectedInstances,
                (std::vector<std::uint64_t>{instanceAt(document, 100)}));
    }
  }
}

TEST_F(SemanticBlockPromotion, ExplodeOfAnInsertLeafExplodesItsInstance) {
  load();
  document.selectedSemantic = {frameLeaf(0, {105, 5})};
  const CommandReply reply = runtime.execute("EXPLODE");
  // The four primitives are the frame's edges. The LINE at y = 50 is outside the block and is not
  // counted.
  EXPECT_EQ(reply.message, "EXPLODE: 1 block(s) -> 4 primitive(s)");
  EXPECT_TRUE(document.blocks.instances().empty());
  EXPECT_EQ(document.selectedEntities.size(), 4u);
}

TEST_F(SemanticBlockPromotion, PickedLeafRestartsTheWaitingCommand) {
  load();
  // With nothing selected the command succeeds by waiting for a pick, which commandActive shows.
  EXPECT_TRUE(runtime.execute("BLOCKEDIT").ok);
  EXPECT_EQ(runtime.commandActive, 1);
  const CommandReply entered = runtime.acceptSemanticPick(frameLeaf(0, {105, 0.1}));
  EXPECT_EQ(entered.message,
            "BLOCKEDIT entered block #" + std::to_string(instanceAt(document, 100)));

  load();
  EXPECT_TRUE(runtime.execute("EXPLODE").ok);
  // A wrong pick fails but does not end the wait: the next pick completes EXPLODE without the
  // command being typed again. The store must survive the failure for that second pick to have
  // something to promote.
  EXPECT_EQ(runtime.acceptSemanticPick(modelLineLeaf()),
            CommandReply::failure("EXPLODE: selected imported DWG object is not a BLOCK/INSERT"));
  EXPECT_TRUE(document.semanticStore);
  EXPECT_EQ(runtime.acceptSemanticPick(frameLeaf(0, {105, 5})).message,
            "EXPLODE: 1 block(s) -> 4 primitive(s)");
}

TEST(SemanticBlockPromotionNative, WithoutAnImportedDrawingThereIsNothingToDo) {
  Document document;
  std::string error;
  // A document with no imported drawing counts as success, not as an error, so callers can ask for
  // promotion without first checking what kind of document they hold.
  EXPECT_TRUE(document.promoteSelectedSemanticBlock(&error));
  EXPECT_TRUE(error.empty());
}

}  // namespace
}  // namespace kv
