// MAKE2D typed with a view word or FROM3DM, and MAKE2D alone: the replies, repetition of the
// typed line, and refusals that leave the drawing as it was.
#include <gtest/gtest.h>

#include <string>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

// A line from (0, 0) to (10, 0) standing 5 high, selected.
std::uint64_t addSelectedPrism(Document& document) {
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  const std::uint64_t id = document.store.addLine(a, b, document.defaultEntityStyle());
  // The height is kept in a map beside the store, keyed by entity id. Without a positive entry
  // MAKE2D refuses the object.
  document.solarHeights[id] = 5;
  document.setEntitySelection({id});
  return id;
}

// Seen from the front, a 10 long line standing 5 high is a 10 by 5 rectangle, hence four visible
// edges and none hidden.
TEST(Make2DCommands, ViewWordProjectsTheSelectionAndIsRepeatable) {
  Document document;
  const std::uint64_t prism = addSelectedPrism(document);
  CommandRuntime runtime(document);
  const CommandReply reply = runtime.execute("make2d Front");
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(reply.message, "MAKE2D FRONT: 4 visible / 0 hidden native edges");
  EXPECT_EQ(runtime.commandActive, 0);
  EXPECT_EQ(runtime.lastName, "MAKE2D");
  // The line is kept exactly as typed while the name is upper case; the repetition at the end of
  // this test needs the full line to recover the view.
  EXPECT_EQ(runtime.lastLine, "make2d Front");
  EXPECT_EQ(document.selectedEntities.size(), 4u);

  // The selection is now the four lines of the front view, which have no solar height.
  const CommandReply top = runtime.execute("MAKE2D TOP");
  EXPECT_FALSE(top.ok);
  EXPECT_EQ(top.message, "MAKE2D: every selected object must have positive SOLARHEIGHT.");

  // An empty line repeats the typed line with its view word.
  document.setEntitySelection({prism});
  // With this set, the empty line replays lastLine. The refused TOP run in between did not replace
  // it, so the result is FRONT again.
  runtime.repeatDetailed = true;
  const CommandReply repeated = runtime.execute("");
  EXPECT_TRUE(repeated.ok);
  EXPECT_EQ(repeated.message, "MAKE2D FRONT: 4 visible / 0 hidden native edges");
}

// MAKE2D without a view does not wait for further input: commandActive is 0 and the prompt is back
// to its idle text after one call, on success as well as on refusal.
TEST(Make2DCommands, MakeTwoDAloneProjectsInIsoAndEndsTheCommand) {
  Document document;
  addSelectedPrism(document);
  CommandRuntime runtime(document);
  const CommandReply reply = runtime.execute("MAKE2D");
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(reply.message,
            "MAKE2D created 4 visible and 0 hidden native 2D edges from 1 extruded closed "
            "contour(s).");
  EXPECT_EQ(runtime.commandActive, 0);
  EXPECT_EQ(runtime.prompt, "Command:");

  // A separate document and runtime keep the refusal independent of the edges and selection left
  // by the first run.
  Document empty;
  CommandRuntime idle(empty);
  const CommandReply refused = idle.execute("MAKE2D");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message,
            "MAKE2D: select SOLARHEIGHT-extruded Line/Polyline/Curve/Surface objects first.");
  EXPECT_EQ(idle.commandActive, 0);
  EXPECT_EQ(idle.prompt, "Command:");
}

// Each case starts with a selected object of height 5 and breaks one condition, either through the
// typed words or through prepare.
TEST(Make2DCommands, RefusalsLeaveTheStateKeyUnchanged) {
  struct Case {
    const char* line;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*prepare)(Document&);
    const char* message;
  };
  // The order of checks shows in the FROM3DM rows: a bad view or an open edit scope is reported
  // instead of a failure to read a.3dm. A blockEditStack entry and a non-zero editScopeRoot lead
  // to the same refusal.
  const Case cases[] = {
      {"MAKE2D SIDE", [](Document&) {},
       "MAKE2D: unsupported view. Use ISO/TOP/FRONT/RIGHT/LEFT/BACK/BOTTOM."},
      {"MAKE2D TOP FRONT", [](Document&) {}, "MAKE2D [ISO|TOP|FRONT|RIGHT|LEFT|BACK|BOTTOM]"},
      {"MAKE2D FROM3DM", [](Document&) {},
       "MAKE2D FROM3DM \"file.3dm\" [ISO|TOP|FRONT|RIGHT|LEFT|BACK|BOTTOM]"},
      {"MAKE2D FROM3DM a.3dm SIDE", [](Document&) {}, "MAKE2D FROM3DM: unsupported view."},
      {"MAKE2D ISO", [](Document& d) { d.blockEditStack.push_back(7); },
       "MAKE2D: exit BLOCKEDIT/XREFEDIT first."},
      {"MAKE2D FROM3DM a.3dm", [](Document& d) { d.editScopeRoot = 7; },
       "MAKE2D: exit BLOCKEDIT/XREFEDIT first."},
      {"MAKE2D ISO", [](Document& d) { d.setInstanceSelection({3}); },
       "MAKE2D: BLOCK/semantic selections require a true 3D BRep adapter (not available)."},
      {"MAKE2D ISO", [](Document& d) { d.solarHeights.clear(); },
       "MAKE2D: every selected object must have positive SOLARHEIGHT."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.message);
    Document document;
    addSelectedPrism(document);
    c.prepare(document);
    // Taken after prepare, so the later comparison sees only what the command itself changed.
    const std::vector<std::uint8_t> key = document.nativeStateKey();
    CommandRuntime runtime(document);
    const CommandReply reply = runtime.execute(c.line);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.message, c.message);
    EXPECT_EQ(document.nativeStateKey(), key);
    EXPECT_EQ(runtime.commandActive, 0);
    // A refused line is not stored, so an empty line cannot replay it.
    EXPECT_TRUE(runtime.lastLine.empty());
  }
}

// Nothing is selected here, yet the reply concerns the file, so FROM3DM does not need a selection.
// The quotes around the path are part of the typed line.
TEST(Make2DCommands, FromThreeDmOfAnUnreadableFile) {
  Document document;
  CommandRuntime runtime(document);
  const CommandReply reply = runtime.execute("MAKE2D FROM3DM \"/nonexistent/model.3dm\" top");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message, "MAKE2D 3DM: openNURBS could not read the file.");
}

}  // namespace
}  // namespace kv
