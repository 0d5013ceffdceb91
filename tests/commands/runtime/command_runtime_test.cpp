// The runtime's defaults, host requests, finish and cancel, the plain prompt and the runtime
// predicates and setters.
#include "commands/runtime/command_runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "document/document.h"

namespace kv {
namespace {

// Idle means four things together: no active flag, no active name, no line being collected and the
// plain prompt. The step, the points and lastLine are left out on purpose, since a host request
// goes idle with its points still in place.
void expectIdle(const CommandRuntime& runtime) {
  EXPECT_EQ(runtime.commandActive, 0);
  EXPECT_EQ(runtime.activeName, "");
  EXPECT_EQ(runtime.currentLine, "");
  EXPECT_EQ(runtime.prompt, "Command:");
}

TEST(CommandRuntime, StartsIdleWithItsDefaults) {
  Document document;
  const CommandRuntime runtime(document);
  expectIdle(runtime);
  // The runtime points at the caller's document and does not copy it, so the document must outlive
  // the runtime.
  EXPECT_EQ(runtime.document, &document);
  EXPECT_EQ(runtime.lastName, "");
  EXPECT_EQ(runtime.previousName, "");
  EXPECT_EQ(runtime.lastLine, "");
  EXPECT_TRUE(runtime.repeatDetailed);
  EXPECT_EQ(runtime.step, 0);
  // Comparing the whole map shows that the fillet radius is the single seeded number.
  const std::unordered_map<std::string, double> seeded{{"FILLET.radius", 1.0}};
  EXPECT_EQ(runtime.numericMemory, seeded);
  EXPECT_EQ(runtime.dpi, 96.0);
  EXPECT_TRUE(runtime.filletTrim);
  EXPECT_FALSE(runtime.filletJoin);
  EXPECT_FALSE(runtime.cursorPoint.has_value());
  EXPECT_EQ(runtime.shadowLayerName, "SOLAR_SHADOW");
  EXPECT_TRUE(runtime.solarEnabled);
  EXPECT_FALSE(runtime.shadowOn);
  EXPECT_EQ(runtime.solarRevision, 0u);
  EXPECT_EQ(runtime.textEntryState(), 0);
}

TEST(CommandRuntime, SetDpiKeepsOnlyValuesInsideTheOpenRange) {
  struct Case {
    double offered;
    double kept;
  };
  // Both ends are excluded: 1.0 and 4096.0 are refused, 4095.5 is kept. A refused value leaves the
  // previous dpi, here the initial 96, instead of being clamped to the nearest limit.
  const Case cases[] = {{0.0, 96.0},    {1.0, 96.0},    {4096.0, 96.0},  {5000.0, 96.0},
                        {-144.0, 96.0}, {144.0, 144.0}, {4095.5, 4095.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    Document document;
    CommandRuntime runtime(document);
    runtime.setDpi(c.offered);
    EXPECT_EQ(runtime.dpi, c.kept);
  }
  Document document;
  CommandRuntime runtime(document);
  // Comparisons with NaN are false, so a range check written as "reject when too small or too
  // large" would let it in. It has to be refused like the other values.
  runtime.setDpi(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(runtime.dpi, 96.0);
}

// A request hands work to the host and ends the command at once. The reply carries the given kind
// and message unchanged and reports no change to the document, while the collected line becomes
// lastLine as it does after a normal finish.
TEST(CommandRuntime, HostRequestEndsTheCommandAndKeepsItsLine) {
  Document document;
  CommandRuntime runtime(document);
  runtime.commandActive = 1;
  runtime.activeName = "LINE";
  runtime.currentLine = "LINE 0,0";
  runtime.step = 2;
  runtime.points = {{1.0, 2.0}};
  const CommandReply reply = runtime.requestHost(11, "Plot");
  EXPECT_TRUE(reply.ok);
  EXPECT_FALSE(reply.changed);
  EXPECT_EQ(reply.message, "Plot");
  EXPECT_EQ(reply.kind, 11);
  EXPECT_EQ(reply.payload, "");
  expectIdle(runtime);
  EXPECT_EQ(runtime.lastLine, "LINE 0,0");
  // The scratch waits for the next start.
  EXPECT_EQ(runtime.points.size(), 1u);
}

// The fields are first moved away from their defaults, so that the checks after the finish can
// tell a reset from a value that was never touched.
TEST(CommandRuntime, FinishCommitsTheLineAndResetsTheScratch) {
  Document document;
  CommandRuntime runtime(document);
  runtime.commandActive = 1;
  runtime.activeName = "CIRCLE";
  runtime.currentLine = "CIRCLE 0,0 5";
  runtime.step = 1;
  runtime.points = {{0.0, 0.0}};
  runtime.selectedEntityIds = {4};
  // The two stretch flags have opposite defaults: crossing resets to true and direction to false.
  // Clearing both to false would break the next STRETCH.
  runtime.stretchCrossing = false;
  runtime.stretchDirection = true;
  runtime.selectionMode = kSelectionModeRemove;
  runtime.textBuffer = "text";
  runtime.pendingOption = "RADIUS";
  runtime.operationCount = 3;
  runtime.cursorPoint = Vec2{7.0, 8.0};
  runtime.filletJoin = true;
  runtime.setDpi(120.0);
  const CommandReply reply = runtime.finishCommand("Circle created", true);
  // The reply fields are, in order, ok, changed, message, kind and payload; kind 0 with an empty
  // payload means there is no host request.
  EXPECT_EQ(reply, (CommandReply{true, true, "Circle created", 0, ""}));
  expectIdle(runtime);
  EXPECT_EQ(runtime.lastLine, "CIRCLE 0,0 5");
  EXPECT_EQ(runtime.step, 0);
  EXPECT_TRUE(runtime.points.empty());
  EXPECT_TRUE(runtime.selectedEntityIds.empty());
  EXPECT_TRUE(runtime.stretchCrossing);
  EXPECT_FALSE(runtime.stretchDirection);
  EXPECT_EQ(runtime.selectionMode, kSelectionModeAdd);
  EXPECT_EQ(runtime.textBuffer, "");
  EXPECT_EQ(runtime.pendingOption, "");
  EXPECT_EQ(runtime.operationCount, 0u);
  // What outlives commands survives.
  EXPECT_EQ(runtime.cursorPoint, (Vec2{7.0, 8.0}));
  // Joining, like dpi, is a setting and not step state, so it stays as set for later commands.
  EXPECT_TRUE(runtime.filletJoin);
  EXPECT_EQ(runtime.dpi, 120.0);
}

TEST(CommandRuntime, FinishWithAnEmptyLineKeepsTheLastLine) {
  Document document;
  CommandRuntime runtime(document);
  // currentLine is left empty in this test, so the finish has nothing to commit and must not
  // overwrite the older line with an empty one.
  runtime.lastLine = "MOVE 1 0,0 5,5";
  runtime.commandActive = 1;
  runtime.activeName = "TEXT";
  runtime.step = 1;
  runtime.prompt = "Enter text:";
  // Confirms that text entry is really on before the finish; otherwise the 0 checked afterwards
  // would prove nothing.
  ASSERT_EQ(runtime.textEntryState(), 2);
  // The step state of the drawing commands and LEAKSIM goes with the command.
  GridSnapResult node;
  node.gridKind = kGridKindPolar;
  // A vertex without a grid node is kept as an empty entry, which lets the list run in step with
  // the points.
  runtime.vertexGridSnaps = {node, std::nullopt};
  runtime.currentGridSnap = node;
  runtime.firstGridSnap = node;
  runtime.lastGridSnap = node;
  runtime.polylineWidth = 2.0;
  runtime.allWalls = true;
  runtime.sourcePoint = Vec2{1, 2};
  runtime.stepLength = 100.0;
  runtime.tangentAlignment = true;
  runtime.crossingCorner = Vec2{3, 4};

  EXPECT_EQ(runtime.finishCommand("", false), (CommandReply{true, false, "", 0, ""}));
  EXPECT_EQ(runtime.lastLine, "MOVE 1 0,0 5,5");
  expectIdle(runtime);
  EXPECT_EQ(runtime.textEntryState(), 0);
  EXPECT_TRUE(runtime.vertexGridSnaps.empty());
  // True when one of the three optionals still holds a snap, so this single check needs all of
  // them to be empty.
  EXPECT_FALSE(runtime.currentGridSnap || runtime.firstGridSnap || runtime.lastGridSnap);
  EXPECT_EQ(runtime.polylineWidth, 0.0);
  EXPECT_FALSE(runtime.allWalls);
  EXPECT_FALSE(runtime.sourcePoint || runtime.stepLength || runtime.crossingCorner);
  EXPECT_FALSE(runtime.tangentAlignment);
}

TEST(CommandRuntime, StepReplyCarriesTheNewPrompt) {
  Document document;
  CommandRuntime runtime(document);
  ASSERT_TRUE(runtime.startCommand("LINE").ok);
  // The points are set without touching the prompt. That the reply offers Close, which needs three
  // points, shows that stepReply recomputes the prompt before copying it into the message.
  runtime.points = {{0, 0}, {1, 0}, {1, 1}};
  EXPECT_EQ(runtime.stepReply(true),
            (CommandReply{true, true, "Specify next point [Undo/Close] <Enter/Space to finish>:", 0,
                          ""}));
  EXPECT_EQ(runtime.prompt, "Specify next point [Undo/Close] <Enter/Space to finish>:");
  // The argument is passed on as the changed flag; it has no say in the prompt.
  EXPECT_EQ(runtime.stepReply(false).changed, false);
}

// An exception thrown inside a branch must not leave handleToken. Its text becomes a failure
// reply, and the command stays active so that another token can be tried.
TEST(CommandRuntime, StoreErrorsOfABranchComeBackAsRefusedTokens) {
  Document document;
  CommandRuntime runtime(document);
  ASSERT_TRUE(runtime.startCommand("CIRCLE").ok);
  // The handler is replaced after the start, so the start runs as usual and just the token reaches
  // the substitute.
  runtime.branches["CIRCLE"].handleToken = [](CommandRuntime&, const std::string&) -> CommandReply {
    throw std::runtime_error("too many line records");
  };
  EXPECT_EQ(runtime.handleToken("0,0"), CommandReply::failure("too many line records"));
  EXPECT_EQ(runtime.commandActive, 1);
  // The refused token is counted as a call too, so the count has to be made on the exception path
  // as well.
  EXPECT_EQ(document.commandUsage.entries["CIRCLE"].calls, 1u);
}

TEST(CommandRuntime, BranchThatEndsTheCommandIsTimedUnderItsName) {
  Document document;
  CommandRuntime runtime(document);
  ASSERT_TRUE(runtime.startCommand("CIRCLE").ok);
  // Finishing inside the handler clears activeName before handleToken gets control back. The name
  // therefore has to be saved before the branch runs, or the call would be booked under an empty
  // name.
  runtime.branches["CIRCLE"].handleToken = [](CommandRuntime& r, const std::string&) {
    return r.finishCommand("CIRCLE created #1", true);
  };
  EXPECT_EQ(runtime.handleToken("5"), (CommandReply{true, true, "CIRCLE created #1", 0, ""}));
  EXPECT_EQ(runtime.prompt, "Command:");
  EXPECT_EQ(document.commandUsage.entries["CIRCLE"].calls, 1u);
  // Uses count because the subscript operator would itself create the entry being looked for.
  EXPECT_EQ(document.commandUsage.entries.count(""), 0u);
}

TEST(CommandRuntime, FailureRepliesChangeNothing) {
  EXPECT_EQ(CommandReply::failure("No."), (CommandReply{false, false, "No.", 0, ""}));
  // A reply built with no arguments means success with no change and no message.
  EXPECT_EQ(CommandReply{}, (CommandReply{true, false, "", 0, ""}));
}

TEST(CommandRuntime, NoteCommandTextAppendsAcceptedTokens) {
  Document document;
  CommandRuntime runtime(document);
  runtime.noteCommandText("0,0");  // no command: nothing
  EXPECT_EQ(runtime.currentLine, "");
  runtime.commandActive = 1;
  runtime.activeName = "LINE";
  runtime.noteCommandText("0,0");  // an empty line starts with the name
  // An empty token adds nothing, not even a space; otherwise the line would hold two spaces
  // between 0,0 and 5,5.
  runtime.noteCommandText("");
  runtime.noteCommandText("5,5");
  EXPECT_EQ(runtime.currentLine, "LINE 0,0 5,5");
  runtime.commitCommandText();
  EXPECT_EQ(runtime.lastLine, "LINE 0,0 5,5");
  runtime.currentLine.clear();
  // Committing an empty line is ignored, so the line to repeat survives.
  runtime.commitCommandText();
  EXPECT_EQ(runtime.lastLine, "LINE 0,0 5,5");
}

// EXPLODE can be started, but no branch takes its tokens. The reply names the command, and the
// command stays active, so it still has to be cancelled or finished.
TEST(CommandRuntime, CommandWithoutBranchReportsAStateError) {
  Document document;
  CommandRuntime runtime(document);
  ASSERT_TRUE(runtime.startCommand("EXPLODE").ok);
  const CommandReply reply = runtime.handleToken("0,0");
  EXPECT_EQ(reply, CommandReply::failure("Command state error: EXPLODE"));
  EXPECT_EQ(runtime.commandActive, 1);
  EXPECT_EQ(runtime.activeName, "EXPLODE");
}

TEST(CommandRuntime, PromptIsIdleOrTheStepPromptWithTheRecalledNumber) {
  Document document;
  CommandRuntime runtime(document);
  runtime.updatePrompt();
  EXPECT_EQ(runtime.prompt, "Command:");
  const CommandReply start = runtime.startCommand("GRIDCENTER");
  EXPECT_EQ(start, (CommandReply{true, false, "Specify new grid center:", 0, ""}));
  EXPECT_EQ(runtime.prompt, "Specify new grid center:");

  // A command without a prompt of its own shows its name.
  runtime.activeName = "GRID";
  runtime.updatePrompt();
  EXPECT_EQ(runtime.prompt, "GRID:");

  runtime.cancel();
  runtime.startCommand("CIRCLE");
  // Stored while the step is 0, where CIRCLE has no key, so the number must not appear in the
  // prompt yet.
  runtime.numericMemory["CIRCLE.radius"] = 2.5;
  runtime.updatePrompt();
  EXPECT_EQ(runtime.prompt, "Specify center point:");  // the radius is asked at step 1
  runtime.step = 1;
  runtime.updatePrompt();
  EXPECT_EQ(runtime.prompt, "Specify radius or point on circle: <Space=2.5>");

  // Leaving the command leaves the step prompts too.
  runtime.commandActive = 0;
  runtime.updatePrompt();
  EXPECT_EQ(runtime.prompt, "Command:");
}

// The predicates are checked side by side, so a row also shows which of them must stay false. The
// text entry state has three values here: 0 for none, 1 for the LAYER word rename and 2 for TEXT
// and MTEXT at step 1.
TEST(CommandRuntime, PredicatesFollowTheActiveCommandAndStep) {
  struct Case {
    const char* name;
    int step;
    const char* layerWord;
    const char* text;
    bool leakSource;
    bool lineOrPolyline;
    bool mtextText;
    bool sectionInput;
    int textEntry;
  };
  // Details worth keeping: LINE and POLYLINE count whatever their step, SECTIONMOMENT waits for
  // input once its text buffer is filled, and the layer word rename is recognised in lower case.
  const Case cases[] = {
      {"LEAKSIM", 0, "", "", true, false, false, false, 0},
      {"LEAKSIM", 1, "", "", false, false, false, false, 0},
      {"LINE", 0, "", "", false, true, false, false, 0},
      {"POLYLINE", 3, "", "", false, true, false, false, 0},
      {"MTEXT", 0, "", "", false, false, false, false, 0},
      {"MTEXT", 1, "", "", false, false, true, false, 2},
      {"TEXT", 1, "", "", false, false, false, false, 2},
      {"TEXT", 0, "", "", false, false, false, false, 0},
      {"SECTIONMOMENT", 0, "", "", false, false, false, false, 0},
      {"SECTIONMOMENT", 0, "", "A=1", false, false, false, true, 0},
      {"LAYER", 1, "rename", "", false, false, false, false, 1},
      {"LAYER", 1, "NEW", "", false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.step));
    Document document;
    CommandRuntime runtime(document);
    runtime.commandActive = 1;
    runtime.activeName = c.name;
    runtime.step = c.step;
    // An empty word leaves the list empty. A list holding one empty string would be a different
    // state, as if a word had been typed.
    if (*c.layerWord) runtime.layerWords = {c.layerWord};
    runtime.textBuffer = c.text;
    EXPECT_EQ(runtime.activeCommandName(), c.name);
    EXPECT_EQ(runtime.awaitsLeakSimSource(), c.leakSource);
    EXPECT_EQ(runtime.isLineOrPolylineActive(), c.lineOrPolyline);
    EXPECT_EQ(runtime.isMtextAwaitingText(), c.mtextText);
    EXPECT_EQ(runtime.awaitsSectionMomentInput(), c.sectionInput);
    EXPECT_EQ(runtime.textEntryState(), c.textEntry);
    // Either non-zero state counts as taking text, so the two calls must agree.
    EXPECT_EQ(runtime.isTakingText(), c.textEntry != 0);
  }
}

TEST(CommandRuntime, SetCursorPointStoresTheLatestPoint) {
  Document document;
  CommandRuntime runtime(document);
  // No command is running, and the point is stored all the same. The second call replaces the
  // first.
  runtime.setCursorPoint({1.5, -2.0});
  runtime.setCursorPoint({3.0, 4.0});
  EXPECT_EQ(runtime.cursorPoint, (Vec2{3.0, 4.0}));
}

// Cancelling with no command running is not an error. It also refreshes the prompt, so the stale
// text is gone afterwards.
TEST(CommandRuntimeCancel, WhenIdleStillRepliesCancel) {
  Document document;
  CommandRuntime runtime(document);
  runtime.prompt = "stale";
  EXPECT_EQ(runtime.cancel(), (CommandReply{true, false, "*Cancel*", 0, ""}));
  expectIdle(runtime);
}

TEST(CommandRuntimeCancel, DropsTheLineAndKeepsWhatOutlivesCommands) {
  Document document;
  document.selectedEntities = {5};
  document.lastLinePoint = Vec2{1.0, 1.0};
  CommandRuntime runtime(document);
  runtime.lastLine = "CIRCLE 0,0 2";
  ASSERT_TRUE(runtime.startCommand("LINE").ok);
  runtime.currentLine = "LINE 0,0 5,5";
  runtime.points = {{0.0, 0.0}, {5.0, 5.0}};
  runtime.segmentIds = {9};
  runtime.cursorPoint = Vec2{2.0, 3.0};
  runtime.numericMemory["CIRCLE.radius"] = 4.0;
  // Set again after the start so that the cancel itself has something to clear. The values from
  // before the command, entity 5 and the point (1,1), do not come back: both fields end up empty.
  document.selectedEntities = {9};
  document.lastLinePoint = Vec2{5.0, 5.0};

  const CommandReply reply = runtime.cancel();
  EXPECT_EQ(reply.message, "*Cancel*");
  expectIdle(runtime);
  EXPECT_EQ(runtime.lastLine, "CIRCLE 0,0 2");  // cancel never commits the line
  // The name of the cancelled command is kept even though its line is not, so lastName and
  // lastLine can belong to different commands.
  EXPECT_EQ(runtime.lastName, "LINE");
  EXPECT_TRUE(runtime.points.empty());
  EXPECT_TRUE(runtime.segmentIds.empty());
  EXPECT_EQ(runtime.cursorPoint, (Vec2{2.0, 3.0}));
  EXPECT_EQ(runtime.numericMemory.at("CIRCLE.radius"), 4.0);
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_FALSE(document.lastLinePoint.has_value());
}

TEST(CommandRuntimeCancel, OtherCommandsLeaveTheSelection) {
  Document document;
  CommandRuntime runtime(document);
  ASSERT_TRUE(runtime.startCommand("GRIDCENTER").ok);
  // Selected after the start, so what is checked is the cancel alone. LINE drops the document's
  // selection when cancelled, while GRIDCENTER must leave it as it is.
  document.selectedEntities = {3};
  runtime.cancel();
  EXPECT_EQ(document.selectedEntities, std::vector<std::uint64_t>{3});
}

}  // namespace
}  // namespace kv
