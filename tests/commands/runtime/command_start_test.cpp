// Command start: the table, the BLOCKEDIT and XREFEDIT rules, TWEENCURVE's selection rule, the
// record of the start, the selection and continuation point, and the selection preloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/runtime/block_edit_inverse.h"
#include "commands/runtime/command_runtime.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/lazy_dwg_document.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

// Opens BLOCKEDIT on a new instance placed by `placement`.
std::uint64_t openBlockEdit(Document& document, const AffineFunction2D& placement) {
  // The definition comes first because the instance is built from its id. Pushing the instance id
  // straight onto the stack opens the context without running BLOCKEDIT, so the start rules are
  // tested apart from the command that normally opens it.
  const std::uint32_t definition = document.blocks.addDefinition("Door", "", {});
  const std::uint64_t instance = document.blocks.addInstance(definition, placement, 0, 0, "");
  document.blockEditStack.push_back(instance);
  return instance;
}

// The same message field carries a refusal or the first prompt, so one table covers both. The "ci"
// row shows that an alias is resolved before the rule is applied: the refusal names CIRCLE, not
// what was typed.
TEST(CommandStart, BlockEditAllowsOnlyItsCommands) {
  struct Case {
    const char* name;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"CIRCLE", false,
       "BLOCKEDIT: CIRCLE is disabled until its definition/world coordinate adapter is "
       "transactional."},
      {"ci", false,
       "BLOCKEDIT: CIRCLE is disabled until its definition/world coordinate adapter is "
       "transactional."},
      {"MOVE", true, "Select objects:"},
      {"LINE", true, "Specify first point:"},
      {"STRETCH", true, "Select objects [Crossing/CPolygon/Add/Remove], Enter to finish:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    openBlockEdit(document, AffineFunction2D::translation({10.0, 0.0}));
    CommandRuntime runtime(document);
    const CommandReply reply = runtime.startCommand(c.name);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.message, c.message);
    // A refused start must leave no command running, or later input would go to a command that was
    // turned down. A fresh document and runtime for each row keep one outcome from leaking into
    // the next.
    EXPECT_EQ(runtime.commandActive, c.ok ? 1 : 0);
  }
}

// LINE and POLYLINE map world points back into the definition, which needs an invertible
// placement. With m11 at zero, (3, 4) and (3, 9) both land on (3, 0), so there is no way back and
// the start has to refuse.
TEST(CommandStart, BlockEditRefusesDrawingIntoASingularInstance) {
  for (const char* name : {"LINE", "POLYLINE"}) {
    SCOPED_TRACE(name);
    Document document;
    AffineFunction2D flat;
    flat.m11 = 0.0;  // squashes every point onto the x axis
    openBlockEdit(document, flat);
    CommandRuntime runtime(document);
    EXPECT_EQ(runtime.startCommand(name),
              CommandReply::failure("BLOCKEDIT: current instance transform is singular; cannot "
                                    "create definition geometry."));
    // The refusal comes before the start is recorded, so neither the last name nor the transition
    // counts see a command that did not run.
    EXPECT_EQ(runtime.lastName, "");
    EXPECT_TRUE(document.commandUsage.transitions.empty());
    // Editing commands do not create definition geometry.
    EXPECT_TRUE(runtime.startCommand("MOVE").ok);
  }
}

TEST(BlockEditInverse, MapsWorldIntoTheEditedDefinition) {
  Document document;
  // With no block open the result is still a value, the identity, so (3, 4) maps to itself. Code
  // that draws outside a block can therefore apply the inverse without a special case.
  ASSERT_EQ(blockEditInverse(document)->apply({3.0, 4.0}), (Vec2{3.0, 4.0}));
  openBlockEdit(document, AffineFunction2D::translation({10.0, 20.0}));
  const std::optional<AffineFunction2D> inverse = blockEditInverse(document);
  ASSERT_TRUE(inverse.has_value());
  // The instance moves its definition by (10, 20), so the inverse subtracts that: (13 - 10, 24 -
  // 20) gives (3, 4).
  EXPECT_EQ(inverse->apply({13.0, 24.0}), (Vec2{3.0, 4.0}));
  // An instance the tree no longer holds has no inverse.
  document.blockEditStack.back() = 999;
  // A stale id gives an empty optional, not the identity. The identity would place world
  // coordinates in a definition as if they were local ones.
  EXPECT_FALSE(blockEditInverse(document).has_value());
}

TEST(CommandStart, XrefEditAllowsOnlyReferenceCommands) {
  Document document;
  // A nonzero root is enough to put the start rules in XREFEDIT mode. The document holds no
  // instance 42, so the rule cannot depend on finding one.
  document.editScopeRoot = 42;
  CommandRuntime runtime(document);
  EXPECT_EQ(runtime.startCommand("MOVE"),
            CommandReply::failure(
                "XREFEDIT: MOVE is disabled until referenced-file writeback is transactional."));
  for (const char* name : {"XRCLOSE", "XCLIP", "XREFEDIT", "BLOCKTREE"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(runtime.startCommand(name).ok);
    // Some of these names stay active after the start, as XCLIP does while it waits for a pick, so
    // each is ended before the next one begins.
    runtime.cancel();
  }
}

// The rule sets an upper limit at the start: three entities are refused, while two pass and are
// handed to the runtime. The same runtime is used for both, which shows that a refusal leaves
// nothing behind that blocks a later start.
TEST(CommandStart, TweenCurveRefusesMoreThanTwoSelectedEntities) {
  Document document;
  document.selectedEntities = {1, 2, 3};
  CommandRuntime runtime(document);
  EXPECT_EQ(
      runtime.startCommand("TWEENCURVE"),
      CommandReply::failure("TWEENCURVE: select exactly two curves before running the command."));
  EXPECT_EQ(runtime.lastName, "");
  document.selectedEntities = {1, 2};
  EXPECT_TRUE(runtime.startCommand("TWEENCURVE").ok);
  EXPECT_EQ(runtime.selectedEntityIds, (Ids{1, 2}));
}

TEST(CommandStart, SketchCommandsClearTheSelectionAndOnlyLineKeepsTheContinuation) {
  Document document;
  document.selectedEntities = {4, 5};
  // The entity selection is kept twice, as an ordered list and as a set. Both are filled by hand
  // here because a start that emptied just one of them would leave the two disagreeing about what
  // is selected.
  document.selectedEntitySet = {4, 5};
  document.selectedInstances = {7};
  document.lastLinePoint = Vec2{1.0, 2.0};
  CommandRuntime runtime(document);

  ASSERT_TRUE(runtime.startCommand("LINE").ok);
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_TRUE(document.selectedEntitySet.empty());
  EXPECT_TRUE(document.selectedInstances.empty());
  // LINE reads this point to continue from the previous segment, so its start must spare the point
  // even while it clears the selection.
  EXPECT_EQ(document.lastLinePoint, (Vec2{1.0, 2.0}));
  runtime.cancel();

  // The LINE start emptied the selection, so it is filled again before MOVE. MOVE then does the
  // reverse of LINE: it drops the continuation point, keeps the document's selection and copies
  // the ids into the runtime's own lists.
  document.selectedEntities = {4, 5};
  document.selectedInstances = {7};
  document.lastLinePoint = Vec2{1.0, 2.0};
  ASSERT_TRUE(runtime.startCommand("MOVE").ok);
  EXPECT_FALSE(document.lastLinePoint.has_value());
  EXPECT_EQ(document.selectedEntities, (Ids{4, 5}));
  EXPECT_EQ(runtime.selectedEntityIds, (Ids{4, 5}));
  EXPECT_EQ(runtime.selectedBlockIds, (Ids{7}));
}

TEST(CommandStart, RecordsTheStartAndCountsTransitions) {
  Document document;
  CommandRuntime runtime(document);
  ASSERT_TRUE(runtime.execute("LINE").ok);
  EXPECT_EQ(runtime.lastName, "LINE");
  EXPECT_EQ(runtime.previousName, "");
  EXPECT_EQ(runtime.currentLine, "LINE");
  // A transition needs a predecessor. The first command has none, so the table stays empty until
  // MOVE follows LINE and adds one count under LINE, then MOVE.
  EXPECT_TRUE(document.commandUsage.transitions.empty());
  runtime.cancel();
  ASSERT_TRUE(runtime.execute("MOVE").ok);
  EXPECT_EQ(runtime.lastName, "MOVE");
  EXPECT_EQ(runtime.previousName, "LINE");
  // The size is checked before the bracket lookups below, since on a standard map a lookup of a
  // missing key would add it and change the count.
  EXPECT_EQ(document.commandUsage.transitions.size(), 1u);
  EXPECT_EQ(document.commandUsage.transitions["LINE"].size(), 1u);
  EXPECT_EQ(document.commandUsage.transitions["LINE"]["MOVE"], 1u);
}

TEST(CommandStart, StartResetsTheScratchOfTheLastCommand) {
  Document document;
  CommandRuntime runtime(document);
  // The scratch is filled by hand, so the test does not depend on which command would have left
  // it. Without the reset, LAYER would begin at step 3 with another command's points and words.
  runtime.points = {{1.0, 1.0}};
  runtime.layerWords = {"NEW"};
  runtime.step = 3;
  ASSERT_TRUE(runtime.startCommand("LAYER").ok);
  EXPECT_TRUE(runtime.points.empty());
  EXPECT_TRUE(runtime.layerWords.empty());
  EXPECT_EQ(runtime.step, 0);
}

TEST(CommandStart, PreloadsTheSelection) {
  struct Case {
    const char* name;
    Ids entities;
    Ids instances;
    int step;
    Ids preloadedEntities;
    Ids preloadedInstances;
  };
  // Step 1 means the selection already answered the first prompt. OFFSET takes exactly one entity:
  // {3} moves it to step 1, while {3, 4} preloads nothing and stays at step 0. SPLIT preloads its
  // entity yet remains at step 0, ARRAY drops the instance that ARRAYCURVE keeps, and TRIM ignores
  // the selection.
  const Case cases[] = {
      {"STRETCH", {}, {}, 0, {}, {}},           {"STRETCH", {3}, {}, 1, {3}, {}},
      {"STRETCH", {}, {8}, 1, {}, {8}},         {"MOVE", {3, 4}, {8}, 0, {3, 4}, {8}},
      {"MATCHPROPERTIES", {3}, {}, 1, {3}, {}}, {"MATCHPROPERTIES", {}, {}, 0, {}, {}},
      {"OFFSET", {3}, {}, 1, {3}, {}},          {"OFFSET", {3, 4}, {}, 0, {}, {}},
      {"SPLIT", {3}, {}, 0, {3}, {}},           {"ARRAY", {3, 4}, {8}, 0, {3, 4}, {}},
      {"ARRAYCURVE", {3}, {8}, 0, {3}, {8}},    {"SURFPBR", {3}, {}, 0, {}, {}},  // not a surface
      {"LEAKSIM", {3}, {8}, 0, {3}, {8}},       {"TRIM", {3}, {}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    document.selectedEntities = c.entities;
    document.selectedInstances = c.instances;
    CommandRuntime runtime(document);
    const CommandReply reply = runtime.startCommand(c.name);
    EXPECT_TRUE(reply.ok);
    // An unsuitable selection is no reason to refuse: the command still starts and waits for its
    // input.
    EXPECT_EQ(runtime.commandActive, 1);
    EXPECT_EQ(runtime.step, c.step);
    EXPECT_EQ(runtime.selectedEntityIds, c.preloadedEntities);
    EXPECT_EQ(runtime.selectedBlockIds, c.preloadedInstances);
  }
}

TEST(CommandStart, SelColorWithOneSelectedObjectTakesItAtOnce) {
  Document document;
  document.selectedEntities = {6};
  CommandRuntime runtime(document);
  std::vector<std::string> tokens;
  // The stub stands in for the command's token handler and notes what it is given. This makes
  // visible that the start itself feeds a token, as though the user had typed it.
  runtime.branches["SELCOLOR"].handleToken = [&tokens](CommandRuntime& r,
                                                       const std::string& token) {
    tokens.push_back(token);
    return r.finishCommand("1 object(s) selected", false);
  };
  EXPECT_EQ(runtime.startCommand("SELCOLOR").message, "1 object(s) selected");
  EXPECT_EQ(tokens, std::vector<std::string>{"CURRENT"});

  // With a block instance selected as well it asks for the reference object.
  document.selectedEntities = {6};
  // The instance makes two selected objects, so the reference is ambiguous and has to be asked
  // for. The token count staying at one proves that the handler was not called again.
  document.selectedInstances = {2};
  EXPECT_EQ(runtime.startCommand("SELCOLOR").message, "Select reference object:");
  EXPECT_EQ(tokens.size(), 1u);
}

// A drawing as the DWG import leaves it: one staged line in the semantic store, nothing native.
Document importedDrawing() {
  DwgStagingDocument staging = test::stagingDocument();
  DwgStagedEntity line = test::stagedLine({0, 0}, {10, 0});
  // The numeric handle and the text handle must name the same value; the text is hexadecimal, so
  // 0x10 is written "10".
  line.numericHandle = 0x10;
  line.handle = "10";
  staging.entities = {line};
  return test::lazyDocument(std::move(staging));
}

TEST(CommandStart, DrawingCommandsMakeTheImportedGraphNativeFirst) {
  Document document = importedDrawing();
  Vec2 a{50, 50};
  Vec2 b{60, 60};
  // A native line that the semantic graph knows nothing about blocks promotion, so this one entity
  // sets up the refusals below.
  const std::uint64_t untracked = document.store.addLine(a, b, EntityStyle{});
  CommandRuntime runtime(document);
  EXPECT_EQ(runtime.startCommand("LINE"),
            CommandReply::failure("Imported DWG native edit: DWG promotion refused: untracked "
                                  "native edits coexist with the semantic graph"));
  EXPECT_EQ(runtime.commandActive, 0);
  EXPECT_EQ(runtime.lastName, "");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(runtime.startCommand("STRETCH").message.rfind("STRETCH native edit: ", 0), 0u);
  // A command that needs neither leaves the imported drawing as it is.
  EXPECT_TRUE(runtime.startCommand("LAYER").ok);
  runtime.cancel();

  document.store.eraseEntity(untracked);
  EXPECT_TRUE(runtime.startCommand("LINE").ok);
  // Promotion turns the whole graph native and drops the semantic store. One entity remains, the
  // imported line, because the untracked one was erased just before.
  EXPECT_EQ(document.semanticStore, nullptr);
  EXPECT_EQ(document.store.entityIds().size(), 1u);
}

TEST(CommandStart, SelectionEditsMakeTheSelectedRootNativeFirst) {
  Document document = importedDrawing();
  DwgSemanticSelectionRef picked;
  picked.sourceId = dwgSourceId(0);
  // The bounds are the extents of the staged line from (0, 0) to (10, 0), and the pick point lies
  // on it, so the reference matches the geometry it is meant to select.
  picked.bounds = {0, 0, 10, 0};
  picked.pickPoint = {1, 0};
  picked.tolerance = 0.5;
  document.selectedSemantic = {picked};
  CommandRuntime runtime(document);
  const CommandReply reply = runtime.startCommand("MOVE");
  // The prompt is already the one for the base point, not "Select objects:". The picked root
  // therefore became a native selection before MOVE looked at what was selected.
  EXPECT_EQ(reply.message, "Specify base point:");
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  EXPECT_EQ(runtime.selectedEntityIds, document.selectedEntities);
  // Only the picked root is made native here, so the semantic store stays, unlike after LINE,
  // which promotes the whole drawing.
  EXPECT_NE(document.semanticStore, nullptr);
}

}  // namespace
}  // namespace kv
