// Numeric memory: the key of each prompt, remembering and the recalled text.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

// The command fields are written directly instead of going through startCommand, so a row fixes
// one mix of name, step, selection count and pending option. The expected key is the command name,
// a dot and the name of the value asked for. An empty key means that the prompt offers no number
// to remember.
TEST(NumericMemory, KeyFollowsTheCommandAndStep) {
  struct Case {
    const char* name;
    int step;
    int selected;
    const char* pendingOption;
    const char* key;
  };
  // The step alone does not decide the key. ARRAY at step 0 gives no key with nothing selected but
  // ARRAY.rows with one entity, and FILLET at step 0 gives a key for the pending option RADIUS but
  // none for TRIM. Several steps can share one key, as ROTATE does at steps 2 and 5.
  const Case cases[] = {
      {"RECTANGLE", 0, 0, "", ""},
      {"RECTANGLE", 1, 0, "", "RECTANGLE.width"},
      {"RECTANGLE", 2, 0, "", "RECTANGLE.height"},
      {"CIRCLE", 0, 0, "", ""},
      {"CIRCLE", 1, 0, "", "CIRCLE.radius"},
      {"ROTATE", 1, 0, "", ""},
      {"ROTATE", 2, 0, "", "ROTATE.angle"},
      {"ROTATE", 5, 0, "", "ROTATE.angle"},
      {"SCALE", 2, 0, "", "SCALE.factor"},
      {"OFFSET", 1, 0, "", "OFFSET.distance"},
      {"OFFSET", 2, 0, "", ""},
      {"CHAMFER", 2, 0, "", "CHAMFER.first"},
      {"CHAMFER", 3, 0, "", "CHAMFER.second"},
      {"FILLET", 0, 0, "", ""},
      {"FILLET", 0, 0, "RADIUS", "FILLET.radius"},
      {"FILLET", 0, 0, "TRIM", ""},
      {"ARRAY", 0, 0, "", ""},
      {"ARRAY", 1, 0, "", "ARRAY.rows"},
      {"ARRAY", 0, 1, "", "ARRAY.rows"},
      {"ARRAY", 1, 1, "", "ARRAY.rows"},
      {"ARRAY", 2, 1, "", "ARRAY.columns"},
      {"ARRAY", 3, 1, "", ""},
      {"ARRAYCURVE", 4, 0, "", "ARRAYCURVE.spacing"},
      {"ARRAYCURVE", 2, 0, "", "ARRAYCURVE.count"},
      {"ARRAYCURVE", 5, 0, "", "ARRAYCURVE.count"},
      {"ARRAYCURVE", 3, 0, "", ""},
      {"TWEENCURVE", 0, 1, "", ""},
      {"TWEENCURVE", 0, 2, "", "TWEENCURVE.count"},
      {"DIVIDE", 0, 0, "", ""},
      {"DIVIDE", 1, 1, "", "DIVIDE.count"},
      {"SURFPATTERN", 2, 0, "", "SURFPATTERN.scale"},
      {"SURFPBR", 2, 0, "", "SURFPBR.metallic"},
      {"SURFPBR", 3, 0, "", "SURFPBR.roughness"},
      {"LINE", 1, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.step));
    Document document;
    CommandRuntime runtime(document);
    runtime.commandActive = 1;
    runtime.activeName = c.name;
    runtime.step = c.step;
    runtime.pendingOption = c.pendingOption;
    // Repeats id 9 as often as the row asks, because the number of ids is what the rows vary.
    // TWEENCURVE at step 0 has no key with one id and gets TWEENCURVE.count with two.
    runtime.selectedEntityIds.assign(static_cast<std::size_t>(c.selected), 9);
    EXPECT_EQ(runtime.numericMemoryKey(), c.key);
  }
  Document document;
  // A runtime with no running command has the empty key, and the const object shows that asking
  // for the key needs no write access.
  const CommandRuntime idle(document);
  EXPECT_EQ(idle.numericMemoryKey(), "");
}

TEST(NumericMemory, RecalledTextUsesFifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Rounding shows in two rows: 1/3 is cut to fifteen threes, and 123456789012345678 becomes
  // 1.23456789012346e+17 because the sixteenth digit, a 6, rounds the fifteenth up from 5 to 6.
  const Case cases[] = {
      {0.1, "0.1"},    {2.5, "2.5"},        {1.0, "1"},
      {1e20, "1e+20"}, {-3.25, "-3.25"},    {1.0 / 3.0, "0.333333333333333"},
      {100.0, "100"},  {1.5e-7, "1.5e-07"}, {123456789012345678.0, "1.23456789012346e+17"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Document document;
    CommandRuntime runtime(document);
    runtime.commandActive = 1;
    runtime.activeName = "CIRCLE";
    runtime.step = 1;
    runtime.rememberNumber(c.value);
    EXPECT_TRUE(runtime.hasRecalledNumber());
    // The stored number keeps its full precision; the fifteen digits apply to the text alone.
    EXPECT_EQ(runtime.recallNumber(), c.value);
    EXPECT_EQ(runtime.recalledNumberText(), c.text);
  }
}

TEST(NumericMemory, RemembersOnlyFiniteNumbersAtAPromptWithAKey) {
  Document document;
  CommandRuntime runtime(document);
  runtime.rememberNumber(5.0);  // idle: no key
  // The one entry is the fillet radius that a new runtime starts with, so the call above added
  // nothing.
  EXPECT_EQ(runtime.numericMemory.size(), 1u);
  EXPECT_FALSE(runtime.hasRecalledNumber());
  EXPECT_EQ(runtime.recalledNumberText(), "");

  runtime.commandActive = 1;
  runtime.activeName = "OFFSET";
  runtime.step = 1;
  // This prompt has a key, OFFSET.distance, but no number is stored under it yet, so the result is
  // an empty optional and not zero.
  EXPECT_FALSE(runtime.recallNumber().has_value());
  runtime.rememberNumber(std::numeric_limits<double>::infinity());
  runtime.rememberNumber(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(runtime.hasRecalledNumber());
  runtime.rememberNumber(12.0);
  // A second number under the same key replaces the first, so 7.5 is recalled and not 12.
  runtime.rememberNumber(7.5);
  EXPECT_EQ(runtime.recalledNumberText(), "7.5");

  // A key is offered only at its own prompt.
  runtime.step = 2;
  EXPECT_FALSE(runtime.hasRecalledNumber());
  // The number is still stored although step 2 has no key. Recall looks up the key of the current
  // prompt, so going back to step 1 would offer 7.5 again.
  EXPECT_EQ(runtime.numericMemory.at("OFFSET.distance"), 7.5);
}

// Nothing is remembered here, so the recalled 1 comes from the entry made when the runtime is
// constructed.
TEST(NumericMemory, FilletRadiusIsSeededWithOne) {
  Document document;
  CommandRuntime runtime(document);
  runtime.commandActive = 1;
  runtime.activeName = "FILLET";
  runtime.pendingOption = "RADIUS";
  EXPECT_EQ(runtime.recalledNumberText(), "1");
}

TEST(NumericMemory, SurvivesCancelAndTheEndOfACommand) {
  Document document;
  CommandRuntime runtime(document);
  ASSERT_TRUE(runtime.startCommand("CIRCLE").ok);
  runtime.step = 1;
  runtime.rememberNumber(2.5);
  runtime.cancel();
  // Starting again after the cancel, then finishing, takes the number through both ways of ending
  // a command and through a new start.
  ASSERT_TRUE(runtime.startCommand("CIRCLE").ok);
  runtime.finishCommand("", false);
  EXPECT_EQ(runtime.numericMemory.at("CIRCLE.radius"), 2.5);
}

}  // namespace
}  // namespace kv
