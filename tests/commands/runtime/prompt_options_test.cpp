// The options of a prompt's bracket list and the Tab cycle through them.
#include "commands/runtime/prompt_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using Options = std::vector<std::string>;

std::string listOf(int count) {
  std::string prompt = "Pick [";
  for (int i = 0; i < count; ++i)
    prompt += (i ? "/O" : "O") + std::to_string(i);
  return prompt + "]:";
}

TEST(ParsePromptOptions, ReadsTheFirstBracketListOrNothing) {
  const struct {
    std::string prompt;
    Options options;
  } cases[] = {
      {"Specify next point [Undo/Close] <Enter/Space to finish>:", {"Undo", "Close"}},
      {"Select objects [Crossing/CPolygon/Add/Remove], Enter to finish:",
       {"Crossing", "CPolygon", "Add", "Remove"}},
      {"Enter clipping option [ON/OFF/Delete/New/Invert] <New>:",
       {"ON", "OFF", "Delete", "New", "Invert"}},
      {"Pick [a?/b_1/A?] [X/Y]:", {"a?", "b_1", "A?"}},
      {"[UNDO/undo/UNDO]", {"UNDO"}},
      {"Command:", {}},
      {"Pick [", {}},
      {"Pick [Undo/Close", {}},
      {"Pick []", {}},
      {"[Radius=1 Trim=Yes Join=No]", {}},
      {"[A B/C]", {}},
      {"[A-B/C]", {}},
      {"[A//C]", {}},
      {"[A/C/]", {}},
      {"[Current/X]", {}},
      {"[x/enter]", {}},
      {"[Space/Y]", {}},
      {"Select objects [CURRENT]:", {}},
      {"[" + std::string(32, 'A') + "/B]", {std::string(32, 'A'), "B"}},
      {"[" + std::string(33, 'A') + "/B]", {}},
      {"[" + std::string(160, 'A') + "]", {}},  // a 160-byte list, but a 160-byte option
      {listOf(16),
       {"O0", "O1", "O2", "O3", "O4", "O5", "O6", "O7", "O8", "O9", "O10", "O11", "O12", "O13",
        "O14", "O15"}},
      {listOf(17), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    EXPECT_EQ(parsePromptOptions(c.prompt), c.options);
  }
}

TEST(ParsePromptOptions, ListLengthLimitIs160Bytes) {
  // Five 31-byte options with four slashes make 159 bytes; one more byte makes 160.
  std::string list;
  for (int i = 0; i < 5; ++i)
    list += (i ? "/" : "") + std::string(31, static_cast<char>('A' + i));
  ASSERT_EQ(list.size(), 159u);
  EXPECT_EQ(parsePromptOptions("[" + list + "X]").size(), 5u);
  EXPECT_TRUE(parsePromptOptions("[" + list + "XY]").empty());
}

}  // namespace
}  // namespace kv

namespace kv::ui {
namespace {

TEST(PromptOptionCycle, TabOnAnEmptyLineCyclesAndTypedTextStopsIt) {
  const std::string prompt = "Specify next point [Undo/Close] <Enter/Space to finish>:";
  PromptOptionCycle cycle;
  EXPECT_EQ(cycle.next(prompt, ""), "Undo");
  EXPECT_EQ(cycle.next(prompt, "Undo"), "Close");
  EXPECT_EQ(cycle.next(prompt, "Close"), "Undo");
  // Typed text is never overwritten; a cleared line starts from the first option again.
  EXPECT_FALSE(cycle.next(prompt, "x").has_value());
  EXPECT_EQ(cycle.next(prompt, ""), "Undo");
  EXPECT_EQ(cycle.next(prompt, ""), "Undo");
}

TEST(PromptOptionCycle, ANewPromptRestartsAndResetForgetsTheOffer) {
  PromptOptionCycle cycle;
  EXPECT_EQ(cycle.next("[A/B/C]", ""), "A");
  EXPECT_EQ(cycle.next("[A/B/C]", "A"), "B");
  // The line still shows B, but the prompt changed: B was not offered for this prompt.
  EXPECT_FALSE(cycle.next("[X/Y]", "B").has_value());
  EXPECT_EQ(cycle.next("[X/Y]", ""), "X");
  cycle.reset();
  EXPECT_EQ(cycle.prompt, "");
  EXPECT_FALSE(cycle.next("[X/Y]", "X").has_value());
  EXPECT_FALSE(cycle.next("Command:", "").has_value());
}

}  // namespace
}  // namespace kv::ui
