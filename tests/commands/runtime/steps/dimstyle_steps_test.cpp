// DIMSTYLE: the report and each setting with its limits.
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

using DimStyleSteps = StepTest;

TEST_F(DimStyleSteps, EnterReportsTheNewDocumentStyle) {
  run("DIMSTYLE");
  const CommandReply reply = enter();
  EXPECT_EQ(reply.message,
            "DIMSTYLE Standard | text=250 | terminator=ARROW | size=120 | precision=2 | "
            "color=#FFFFFF");
  EXPECT_FALSE(reply.changed);
  // SHOW gives the same report as Enter.
  EXPECT_EQ(run("DIMSTYLE show").message, reply.message);
}

TEST_F(DimStyleSteps, TickTerminatorShowsTheTickSize) {
  EXPECT_EQ(run("DIMSTYLE TYPE TICK").message, "DIMSTYLE terminator updated");
  run("DIMSTYLE TICK 90.5");
  // The reported size follows the terminator: with ticks it is the tick size of 90.5, not the
  // arrow size of 120.
  EXPECT_EQ(run("DIMSTYLE SHOW").message,
            "DIMSTYLE Standard | text=250 | terminator=ARCHTICK | size=90.5 | precision=2 | "
            "color=#FFFFFF");
  EXPECT_EQ(run("DIMSTYLE TYPE round"),
            CommandReply::failure("DIMSTYLE TYPE [Arrow/ArchitecturalTick]"));
  // The refused TYPE is still waiting, so the bare word answers it.
  EXPECT_EQ(run("arrow").message, "DIMSTYLE terminator updated");
  EXPECT_EQ(document.dimStyle.terminator, 0);
}

TEST_F(DimStyleSteps, NumericSettingsAndTheirLimits) {
  struct Case {
    const char* line;
    const char* refusal;  // empty when taken
  };
  // The limits differ at their edges: 180 degrees is out and 179.9 is in, and zero is fine for
  // EXTOVER but not for TEXT or TICKSIZE.
  const Case cases[] = {
      {"PRECISION 2.5", ""},
      {"PRECISION 9", "Precision 0..8"},
      {"TICKANGLE 180", "Tick angle must be between 0 and 180 degrees."},
      {"TICKANGLE 179.9", ""},
      {"TEXT 0", "Text height must be positive."},
      {"ARROW -1", "Arrow size must be positive."},
      {"TICKSIZE 0", "Architectural tick size must be positive."},
      {"EXTOFFSET -0.1", "Extension offset >= 0"},
      {"EXTOVER 0", ""},
      {"TEXT big", "DIMSTYLE value required."},
      {"WIDTH 3",
       "DIMSTYLE option [SHOW/Text/Arrow/Type/Tick/TickAngle/Precision/Color/ExtOffset/"
       "ExtOver]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A refused setting leaves DIMSTYLE waiting, and the next case would be read as its answer.
    runtime.cancel();
    const CommandReply reply = run(std::string("DIMSTYLE ") + c.line);
    if (*c.refusal == '\0') {
      EXPECT_EQ(reply.message, "DIMSTYLE updated");
      EXPECT_TRUE(reply.changed);
    } else {
      EXPECT_EQ(reply, CommandReply::failure(c.refusal));
      EXPECT_EQ(runtime.commandActive, 1);
    }
  }
  // 2.5 is rounded to 3, and the refused 9 did not replace it.
  EXPECT_EQ(document.dimStyle.precision, 3u);
  EXPECT_EQ(document.dimStyle.tickAngle, 179.9);
  EXPECT_EQ(document.dimStyle.extensionOverrun, 0.0);
  // Neither the zero nor the word changed the starting height.
  EXPECT_EQ(document.dimStyle.textHeight, 250.0);
}

TEST_F(DimStyleSteps, ColourIsReadAsHexAndShownUpperCase) {
  run("DIMSTYLE COLOR");
  EXPECT_EQ(run("red"), CommandReply::failure("DIMSTYLE COLOR #RRGGBB"));
  // The leading # may be left out and small letters are accepted; the report adds the sign and
  // uses capitals.
  EXPECT_EQ(run("ff0000").message, "DIMSTYLE color updated");
  EXPECT_NE(run("DIMSTYLE SHOW").message.find("color=#FF0000"), std::string::npos);
}

}  // namespace
}  // namespace kv
