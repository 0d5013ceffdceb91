// Typed lines: word resolution, the in-place LAYERMETA and SOLAR, token feeding, Enter with a
// remembered number, repetition and the host-request words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

// Stands in for a command's step handler: records every token, refuses the ones it is told
// to, and finishes on "END".
struct RecordingBranch {
  std::vector<std::string> tokens;
  std::string refused;

  void install(CommandRuntime& runtime, const std::string& name) {
    // The handler captures this object by pointer, so the recorder must stay alive and in place
    // for as long as the runtime may feed it tokens.
    runtime.branches[name].handleToken = [this](CommandRuntime& r, const std::string& token) {
      // Recorded before the refusal, so a test can see that a refused token did reach the handler.
      tokens.push_back(token);
      if (token == refused) return CommandReply::failure("Invalid point.");
      if (token == "END") return r.finishCommand("done", true);
      // Every accepted token moves one step on, and the reply carries the prompt of the new step,
      // so tests can set the step by the number of tokens they type.
      ++r.step;
      r.updatePrompt();
      CommandReply reply;
      reply.message = r.prompt;
      return reply;
    };
  }
};

TEST(CommandExecute, HostRequestWordsAnswerWithTheirKind) {
  struct Case {
    const char* line;
    int kind;
    const char* description;
  };
  // Spellings such as IMPORTPDF and PDFIMPORT share a kind and a description, and the word is
  // matched without regard to case, as the lower-case print shows.
  const Case cases[] = {
      {"AREACSV", 1, "Export areas of selected/all selectable closed polylines to CSV"},
      {"EXPORTPDF", 2, "Export PDF"},
      {"EXPORTDWG", 3, "Export DWG"},
      {"IMPORTDWG", 4, "Import DWG (validated)"},
      {"XATTACH", 5, "Attach an external DWG/DXF reference"},
      {"LAYERIMPORT", 6, "Import DWG layer properties (keep existing names)"},
      {"LAYERIMPORTREPLACE", 7, "Import DWG layer properties (replace matching names)"},
      {"LAYERIMPORTRENAME", 8, "Import DWG layer properties (rename conflicts)"},
      {"IMPORTPDF", 9, "Import PDF"},
      {"PDFIMPORT", 9, "Import PDF"},
      {"IMPORTAI", 10, "Import Illustrator AI"},
      {"AIIMPORT", 10, "Import Illustrator AI"},
      {"PLOT", 11, "Plot"},
      {"print", 11, "Plot"},
      {"CTBIMPORT", 12, "Import CTB"},
      {"IMPORT3DM", 13, "Import 3DM"},
      {"EXPORT3DM", 14, "Export 3DM"},
      {"ORTHO5", 15, "Create five orthographic views from Rhino 3DM"},
      {"IMPORTSVG", 16, "Import SVG"},
      {"EXPORTSVG", 17, "Export SVG"},
      {"IMPORTIMAGE", 18, "Map image to selected closed boundary"},
      {"REVIEWARCHIVE", 20, "Open Review Archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Document document;
    CommandRuntime runtime(document);
    const CommandReply reply = runtime.execute(c.line);
    EXPECT_EQ(reply, (CommandReply{true, false, c.description, c.kind, ""}));
    // The reply is all that happens: the host acts on its kind, and no command is left running to
    // wait for tokens.
    EXPECT_EQ(runtime.commandActive, 0);
    EXPECT_EQ(runtime.activeName, "");
    EXPECT_EQ(runtime.prompt, "Command:");
  }
}

TEST(CommandExecute, EmptyLineNeverRepeatsAHostRequest) {
  Document document;
  CommandRuntime runtime(document);
  ASSERT_EQ(runtime.execute("PLOT").kind, 11);
  // The word is remembered although it must not be repeated, so the empty line has to test the
  // remembered name and answer with the idle prompt.
  EXPECT_EQ(runtime.lastName, "PLOT");
  for (const char* empty : {"", "   ", "\t"}) {
    EXPECT_EQ(runtime.execute(empty), (CommandReply{true, false, "Command:", 0, ""}));
    EXPECT_EQ(runtime.commandActive, 0);
  }
  // Before any command, too.
  Document fresh;
  CommandRuntime idle(fresh);
  EXPECT_EQ(idle.execute(""), (CommandReply{true, false, "Command:", 0, ""}));
}

TEST(CommandExecute, IsRepeatableCommandRefusesTheNineteenAndTheEmptyName) {
  for (const char* name : {"IMPORTDWG",
                           "IMPORTPDF",
                           "PDFIMPORT",
                           "IMPORTAI",
                           "AIIMPORT",
                           "EXPORTDWG",
                           "EXPORTPDF",
                           "PLOT",
                           "AREACSV",
                           "XATTACH",
                           "LAYERIMPORT",
                           "LAYERIMPORTREPLACE",
                           "LAYERIMPORTRENAME",
                           "APPLOAD",
                           "SHXSCAN",
                           "SHXIMPORT",
                           "OPEN",
                           "SAVE",
                           "SAVEAS",
                           ""}) {
    EXPECT_FALSE(isRepeatableCommand(name)) << name;
  }
  // The lower-case plot counts as repeatable, so the names are compared exactly as given.
  // CTBIMPORT and REVIEWARCHIVE answer with a host request, yet they are not among the refused
  // names.
  for (const char* name : {"LINE", "plot", "CTBIMPORT", "REVIEWARCHIVE"}) {
    EXPECT_TRUE(isRepeatableCommand(name)) << name;
  }
}

TEST(CommandExecute, WordsResolveThroughTheIndexOnlyWhenAlone) {
  struct Case {
    const char* line;
    bool ok;
    const char* message;
    const char* active;
  };
  // A shortened word is completed only when it is the whole line and fits one command: circ starts
  // CIRCLE, but circ 5 is refused. L also begins LINETYPE, so it must stand for LINE in its own
  // right and not as a prefix. Quotes around a word are dropped first.
  const Case cases[] = {
      {"lin", false, "Unknown command: LIN", ""},      // LINE and LINETYPE
      {"THEME", false, "Unknown command: THEME", ""},  // the window's command
      {"circ", true, "Specify center point:", "CIRCLE"},
      {"circ 5", false, "Unknown command: CIRC", ""},
      {"l", true, "Specify first point:", "LINE"},
      {"\"l\"", true, "Specify first point:", "LINE"},
      {"nonsense 1 2", false, "Unknown command: NONSENSE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Document document;
    CommandRuntime runtime(document);
    // Stands for an earlier history, which a refused word must leave alone so that Enter still
    // repeats the last real command.
    runtime.lastName = "MOVE";
    runtime.previousName = "COPY";
    const CommandReply reply = runtime.execute(c.line);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.message, c.message);
    EXPECT_EQ(runtime.activeName, c.active);
    if (!c.ok) {
      EXPECT_EQ(runtime.lastName, "MOVE");
      EXPECT_EQ(runtime.previousName, "COPY");
      EXPECT_EQ(runtime.commandActive, 0);
    }
  }
}

TEST(CommandExecute, StartFailingWithTheCommandRunningIsCancelled) {
  Document document;
  // No entity has id 6. The command therefore finds a selection when it starts, but fails when it
  // looks the object up.
  document.selectedEntities = {6};
  CommandRuntime runtime(document);
  runtime.lastName = "MOVE";
  runtime.previousName = "COPY";
  // SELCOLOR takes the one selected object at once; a missing object has no colour.
  EXPECT_EQ(runtime.execute("SELCOLOR"),
            CommandReply::failure("Could not resolve the selected object's display color."));
  // The failure comes after the command was made active, so execute has to cancel it and also put
  // back both remembered names.
  EXPECT_EQ(runtime.commandActive, 0);
  EXPECT_EQ(runtime.activeName, "");
  EXPECT_EQ(runtime.prompt, "Command:");
  EXPECT_EQ(runtime.lastName, "MOVE");
  EXPECT_EQ(runtime.previousName, "COPY");
}

TEST(CommandExecute, LayerMetaListsTheCurrentLayerSourceProperties) {
  Document document;
  CommandRuntime runtime(document);
  // Without a name the current layer is listed, which is layer 0 here, so all three lines must
  // give the same text.
  for (const char* line : {"LAYERMETA", "layermeta", "LAYERMETA 0"}) {
    SCOPED_TRACE(line);
    const CommandReply reply = runtime.execute(line);
    EXPECT_TRUE(reply.ok);
    EXPECT_FALSE(reply.changed);
    EXPECT_EQ(reply.kind, 21);
    EXPECT_EQ(reply.message, "LAYERMETA: 0");
    // The layer has no recorded source values, so these are the defaults: unknown for the ACI and
    // the plot style handle, -3 for the lineweight and 0 for the transparency.
    EXPECT_EQ(reply.payload,
              "LAYER SOURCE PROPERTIES / 0\n"
              "RGB #FFFFFF / source ACI: unknown\n"
              "Source TrueColor: no\n"
              "Source lineweight (DXF 370, 1/100 mm): -3\n"
              "Source transparency (DXF 440 alpha): 0\n"
              "Source plot style handle (DXF 390): unknown\n"
              "Linetype: Continuous\n"
              "Visibility: on / frozen: no / locked: no / plottable: yes\n"
              "NOTE: source metadata is informative; CTB remains authoritative for plot weight.");
  }
  // LAYERMETA is answered in place and leaves no trace in the history, so an empty line afterwards
  // will not repeat it.
  EXPECT_EQ(runtime.lastName, "");
  EXPECT_EQ(runtime.lastLine, "");
  EXPECT_EQ(runtime.commandActive, 0);
}

TEST(CommandExecute, LayerMetaShowsRecordedSourceValues) {
  Document document;
  LayerRecord walls;
  walls.id = 1;
  walls.name = "Walls";
  walls.color = 0x12AB0F;
  walls.sourceAci = 7;
  walls.sourceTrueColor = true;
  walls.sourceLineweight = 35;
  walls.sourceTransparency = 200;
  walls.sourcePlotStyleHandle = "1F";
  // All four flags are the opposite of what layer 0 showed in the test above, so a word that is
  // fixed or swapped in the listing would be noticed.
  walls.isOn = false;
  walls.isFrozen = true;
  walls.isLocked = true;
  walls.isPlottable = false;
  LayerTable prepared;
  prepared.mutableRecords().push_back(walls);
  ASSERT_TRUE(document.layers.assignValidated(std::move(prepared), 0));
  CommandRuntime runtime(document);
  // The layer is found without regard to case, and the reply uses the name as stored.
  const CommandReply reply = runtime.execute("LAYERMETA walls");
  EXPECT_EQ(reply.message, "LAYERMETA: Walls");
  EXPECT_EQ(reply.payload,
            "LAYER SOURCE PROPERTIES / Walls\n"
            "RGB #12AB0F / source ACI: 7\n"
            "Source TrueColor: yes\n"
            "Source lineweight (DXF 370, 1/100 mm): 35\n"
            "Source transparency (DXF 440 alpha): 200\n"
            "Source plot style handle (DXF 390): 1F\n"
            "Linetype: Continuous\n"
            "Visibility: off / frozen: yes / locked: yes / plottable: no\n"
            "NOTE: source metadata is informative; CTB remains authoritative for plot weight.");
}

TEST(CommandExecute, InPlaceUsageAndRefusals) {
  struct Case {
    const char* line;
    bool ok;
    const char* message;
  };
  // One unknown name is a layer that was not found, while two words are a usage error. SOLAR takes
  // exactly one word, ON or OFF, and OFF is refused with a pointer to SHADOW OFF.
  const Case cases[] = {
      {"LAYERMETA nope", false, "LAYERMETA: layer not found"},
      {"LAYERMETA a b", false, "LAYERMETA [layer name]"},
      {"SOLAR ON", true, "2.5D Solar is always enabled"},
      {"solar on", true, "2.5D Solar is always enabled"},
      {"SOLAR OFF", false,
       "2.5D Solar is always enabled; use SHADOW OFF to clear generated shadows"},
      {"SOLAR", false, "SOLAR ON | OFF"},
      {"SOLAR X", false, "SOLAR ON | OFF"},
      {"SOLAR ON OFF", false, "SOLAR ON | OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Document document;
    CommandRuntime runtime(document);
    const CommandReply reply = runtime.execute(c.line);
    EXPECT_EQ(reply, (CommandReply{c.ok, false, c.message, 0, ""}));
    EXPECT_EQ(runtime.commandActive, 0);
    EXPECT_EQ(runtime.lastName, "");
    // Holds after SOLAR OFF too: the word is recognised but does not change the setting.
    EXPECT_TRUE(runtime.solarEnabled);
  }
}

TEST(CommandExecute, RefusedTokenIsCutFromTheLineAndStopsTheFeed) {
  Document document;
  CommandRuntime runtime(document);
  RecordingBranch line;
  line.refused = "oops";
  line.install(runtime, "LINE");
  // The first point takes LINE to step 1. The refused word ends the feed, so 5,5 never reaches the
  // handler, and the command keeps running at the step it had reached.
  const CommandReply reply = runtime.execute("LINE 0,0 oops 5,5");
  EXPECT_EQ(reply, CommandReply::failure("Invalid point."));
  EXPECT_EQ(line.tokens, (std::vector<std::string>{"0,0", "oops"}));
  EXPECT_EQ(runtime.currentLine, "LINE 0,0");
  EXPECT_EQ(runtime.activeName, "LINE");
  EXPECT_EQ(runtime.step, 1);

  // The running command takes the next line's tokens the same way.
  EXPECT_TRUE(runtime.execute("5,5 END ignored").ok);
  EXPECT_EQ(line.tokens, (std::vector<std::string>{"0,0", "oops", "5,5", "END"}));
  EXPECT_EQ(runtime.lastLine, "LINE 0,0 5,5 END");
  EXPECT_EQ(runtime.commandActive, 0);
}

TEST(CommandExecute, EnterFeedsTheRememberedNumberOfTheStep) {
  Document document;
  CommandRuntime runtime(document);
  RecordingBranch circle;
  RecordingBranch rectangle;
  circle.install(runtime, "CIRCLE");
  rectangle.install(runtime, "RECTANGLE");
  // The key is the command name, a dot and the name of the value, so one command's number is not
  // offered by another.
  runtime.numericMemory["CIRCLE.radius"] = 2.5;

  ASSERT_TRUE(runtime.execute("CIRCLE 0,0").ok);
  ASSERT_EQ(runtime.step, 1);
  EXPECT_EQ(runtime.prompt, "Specify radius or point on circle: <Space=2.5>");
  runtime.execute("");
  // Enter reaches the handler as the text 2.5, the number shown in the prompt, just as if it had
  // been typed.
  EXPECT_EQ(circle.tokens.back(), "2.5");
  // CIRCLE is still running and would otherwise take the next line as tokens.
  runtime.cancel();

  ASSERT_TRUE(runtime.execute("RECTANGLE 0,0").ok);
  ASSERT_EQ(runtime.step, 1);
  runtime.execute("");
  // Nothing is remembered for this step, so the handler gets the empty token and decides for
  // itself what Enter means.
  EXPECT_EQ(rectangle.tokens.back(), "");
}

TEST(CommandExecute, EnterEndingLineClearsTheSelectionAndContinuationPoint) {
  Document document;
  CommandRuntime runtime(document);
  runtime.branches["LINE"].handleToken = [](CommandRuntime& r, const std::string& token) {
    // An empty token is how Enter reaches the handler, and here it ends the command without a
    // change.
    if (token.empty()) return r.finishCommand("LINE finished", false);
    r.noteCommandText(token);
    return CommandReply{};
  };
  ASSERT_TRUE(runtime.execute("LINE").ok);
  // Both values are set after LINE has started, so it is the Enter that ends the command that must
  // clear them; a later line then has no old point to continue from.
  document.selectedEntities = {12};
  document.lastLinePoint = Vec2{5.0, 5.0};
  const CommandReply reply = runtime.execute("");
  EXPECT_EQ(reply.message, "LINE finished");
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_FALSE(document.lastLinePoint.has_value());
}

TEST(CommandExecute, EmptyLineRepeatsTheLastLineOrRestartsTheCommand) {
  Document document;
  CommandRuntime runtime(document);
  RecordingBranch circle;
  circle.install(runtime, "CIRCLE");
  // The word is remembered in its resolved upper-case form, together with the tokens that were
  // fed.
  ASSERT_TRUE(runtime.execute("circle 0,0 END").ok);
  ASSERT_EQ(runtime.lastLine, "CIRCLE 0,0 END");

  // Detailed repetition replays the whole line.
  EXPECT_EQ(runtime.execute(""), (CommandReply{true, true, "done", 0, ""}));
  // The replay sends the same two tokens through the handler again, so the command also finishes
  // again.
  EXPECT_EQ(circle.tokens, (std::vector<std::string>{"0,0", "END", "0,0", "END"}));
  EXPECT_EQ(runtime.commandActive, 0);

  // Plain repetition starts the command afresh at its first step.
  runtime.repeatDetailed = false;
  const CommandReply restart = runtime.execute("");
  EXPECT_EQ(restart, (CommandReply{true, false, "Specify center point:", 0, ""}));
  EXPECT_EQ(runtime.activeName, "CIRCLE");
  EXPECT_EQ(runtime.step, 0);
  // The count is still four: a plain restart only asks for the first point and feeds no old token.
  EXPECT_EQ(circle.tokens.size(), 4u);
}

}  // namespace
}  // namespace kv
