// The command history of the command line: which words it keeps and the Up and Down walk.
#include "commands/runtime/command_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/runtime/command_index.h"

namespace kv::ui {
namespace {

using Entries = std::vector<std::string>;

// The text is judged as a whole: nothing is trimmed, so a trailing tab or an argument after the
// name makes it fail although LINE alone passes.
TEST(CommandHistoryAccepts, OnlySingleWordsNamingIndexCommandsDirectlyOrByAlias) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"LINE", true},      {"line", true},    {"l", true},  // alias of LINE
      {"circ", false},                                      // a prefix is resolved before push
      {"LINE 0,0", false}, {"", false},       {"NOSUCHCOMMAND", false},
      {"LI NE", false},    {"LINE\t", false}, {"L\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CommandHistory::accepts(c.text), c.accepted);
  }
  // 64 bytes is the longest word looked up; 65 is refused before any lookup.
  EXPECT_FALSE(CommandHistory::accepts(std::string(65, 'A')));
}

TEST(CommandHistoryPush, StoresTheUpperCasedWordWithoutConsecutiveRepeats) {
  CommandHistory history;
  history.push("LINE");
  history.push("line");
  history.push("MOVE");
  history.push("LINE");
  history.push("l");
  history.push("LINE 0,0");
  history.push("NOSUCHCOMMAND");
  // The word is upper-cased before it is compared with the newest entry, so "line" after LINE is
  // dropped, while the LINE after MOVE is kept. An alias is stored as typed and not resolved: "l"
  // becomes L, which differs from LINE and is no repeat. The last two pushes add nothing.
  EXPECT_EQ(history.entries, (Entries{"LINE", "MOVE", "LINE", "L"}));
}

TEST(CommandHistoryPush, KeepsTheNewest64Words) {
  const std::vector<std::string> names = CommandIndex::names();
  // The loop below reads names[0] to names[64], so a shorter list has to stop the test here.
  ASSERT_GE(names.size(), 65u);
  CommandHistory history;
  for (std::size_t i = 0; i < 65; ++i)
    history.push(names[i]);
  ASSERT_EQ(history.entries.size(), 64u);
  // The 65th push drops the oldest word, names[0].
  EXPECT_EQ(history.entries.front(), names[1]);
  EXPECT_EQ(history.entries.back(), names[64]);
}

TEST(CommandHistoryWalk, UpStopsAtTheOldestAndDownEndsWithTheDraft) {
  CommandHistory history;
  // With no entries there is nothing to show, so Up must not start a walk or hold "x" as a draft.
  EXPECT_FALSE(history.previous("x").has_value());
  EXPECT_FALSE(history.walking);
  EXPECT_FALSE(history.next().has_value());

  for (const char* word : {"ARC", "BLOCK", "CIRCLE"})
    history.push(word);
  // The first Up keeps its argument as the draft. Later calls pass the word now shown, which must
  // not replace it: the last Down still returns "ci".
  EXPECT_EQ(history.previous("ci"), "CIRCLE");
  EXPECT_EQ(history.previous("CIRCLE"), "BLOCK");
  EXPECT_EQ(history.previous("BLOCK"), "ARC");
  EXPECT_EQ(history.previous("ARC"), "ARC");
  EXPECT_EQ(history.next(), "BLOCK");
  EXPECT_EQ(history.next(), "CIRCLE");
  EXPECT_EQ(history.next(), "ci");
  EXPECT_FALSE(history.walking);
  EXPECT_FALSE(history.next().has_value());
}

TEST(CommandHistoryWalk, APushOrResetEndsTheWalkAndForgetsTheDraft) {
  CommandHistory history;
  history.push("ARC");
  history.push("BLOCK");
  EXPECT_EQ(history.previous("draft"), "BLOCK");
  // The word is refused as an entry, yet the push still ends the walk.
  history.push("nonsense words");
  EXPECT_FALSE(history.walking);
  EXPECT_EQ(history.draft, "");
  // A new walk starts at the newest entry again; going on with the old one would give ARC.
  EXPECT_EQ(history.previous(""), "BLOCK");
  history.reset();
  EXPECT_FALSE(history.next().has_value());
}

}  // namespace
}  // namespace kv::ui
