// TEXT and MTEXT: insertion point, paragraphs, text defaults and refused input.
#include <numbers>

#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

using TextSteps = StepTest;

// The stored strings differ because MTEXT replaces the characters \P with a newline, while TEXT
// keeps them as typed. MTEXT also gets a box 1800 wide, and TEXT a width of 0.
TEST_F(TextSteps, MtextTurnsParagraphMarksIntoLinesAndTextKeepsThem) {
  struct Case {
    const char* command;
    const char* stored;
    std::uint8_t multiline;
    double width;
  };
  const Case cases[] = {{"MTEXT", "a\nb", 1, 1800.0}, {"TEXT", "a\\Pb", 0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A new drawing for each case makes the text its first entity, which is why the id is 1 in the
    // reply, the lookup and the selection.
    Document drawing;
    CommandRuntime commands(drawing);
    commands.execute(std::string(c.command) + " 10,20");
    EXPECT_EQ(commands.textEntryState(), 2);
    const CommandReply reply = commands.handleToken("a\\Pb");
    EXPECT_EQ(reply.message, std::string(c.command) + " created #1");
    EXPECT_TRUE(reply.changed);
    const std::optional<TextRecord> text = drawing.store.findText(1);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, c.stored);
    EXPECT_EQ(text->position, (Vec2{10, 20}));
    EXPECT_EQ(text->isMText, c.multiline);
    EXPECT_EQ(text->boxWidth, c.width);
    EXPECT_EQ(text->height, 250.0);
    EXPECT_EQ(drawing.selectedEntities, (std::vector<std::uint64_t>{1}));
  }
}

// A typed text is the whole line, blanks and all; a line that is one quoted token drops its
// quotes as before.
TEST_F(TextSteps, TakeTheWholeTypedLineAsTheirText) {
  // Only blanks at the two ends are dropped. In the first case the double blank and the quotes
  // inside stay, because the line as a whole is not one quoted token.
  struct Case {
    const char* command;
    const char* line;
    const char* stored;
  };
  const Case cases[] = {{"TEXT", "  two words  and \"more\" ", "two words  and \"more\""},
                        {"MTEXT", "first line\\Psecond line", "first line\nsecond line"},
                        {"TEXT", "\"one quoted\"", "one quoted"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Document drawing;
    CommandRuntime commands(drawing);
    commands.execute(std::string(c.command) + " 10,20");
    const CommandReply reply = commands.execute(c.line);
    EXPECT_EQ(reply.message, std::string(c.command) + " created #1");
    const std::optional<TextRecord> text = drawing.store.findText(1);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, c.stored);
    EXPECT_EQ(commands.commandActive, 0);
  }
}

// A refusal keeps the command at its step: after "here" fails as a point, the next line can still
// give 0,0.
TEST_F(TextSteps, RefusesEmptyAndInvalidText) {
  EXPECT_EQ(run("TEXT here"), CommandReply::failure("Specify text insertion point:"));
  run("0,0");
  EXPECT_EQ(runtime.prompt, "Enter text:");
  EXPECT_EQ(enter(), CommandReply::failure("Text cannot be empty."));
  // The bytes C0 80 are an overlong form, which UTF-8 does not allow.
  EXPECT_EQ(runtime.handleToken(std::string("\xC0\x80")),
            CommandReply::failure("TEXT input is not valid Unicode UTF-8."));
  // Neither refused text may leave an entity behind or move the command on from its text step.
  EXPECT_TRUE(document.store.entityIds().empty());
  EXPECT_EQ(runtime.step, 1);
  runtime.cancel();
  EXPECT_EQ(run("MTEXT x"), CommandReply::failure("Specify MTEXT insertion point:"));
}

TEST_F(TextSteps, UsesTheDrawingRotationInRadiansAndAUnicodeFontForOtherScripts) {
  // The drawing keeps this angle in degrees and the record in radians, so 90 must arrive as pi/2.
  document.textRotation = 90.0;
  run("TEXT 0,0");
  // One character of three UTF-8 bytes, outside ASCII, which makes the command choose the Unicode
  // font.
  runtime.handleToken("\xED\x95\x9C");
  const std::optional<TextRecord> text = document.store.findText(1);
  ASSERT_TRUE(text.has_value());
  EXPECT_NEAR(text->rotation, std::numbers::pi / 2, 1e-9);
  EXPECT_EQ(text->font, kDefaultUnicodeTextStyle);
}

}  // namespace
}  // namespace kv
