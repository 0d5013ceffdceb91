// Tokens of a typed line, name lists, upper-casing, alias resolution and expansion, the built-in
// tables and the command classes.
#include "commands/runtime/command_line_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/runtime/command_classes.h"
#include "commands/runtime/command_tables.h"
#include "core/text/ascii_upper.h"

namespace kv {
namespace {

using Tokens = std::vector<std::string>;

TEST(TokenizeCommandLine, SplitsOnBlanksAndTabsAndGroupsQuotes) {
  struct Case {
    const char* line;
    Tokens tokens;
  };
  // Quotes are removed, and they may open or close in the middle of a word: a"b c"d is the single
  // token ab cd. An empty pair of quotes gives no token, and an open quote runs to the end of the
  // line. A line feed does not separate tokens.
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"LINE 0,0  10,10", {"LINE", "0,0", "10,10"}},
      {"\tMOVE\t1 ", {"MOVE", "1"}},
      {"TEXT 0,0 \"two words\"", {"TEXT", "0,0", "two words"}},
      {"\"\" A", {"A"}},
      {"a\"b c\"d", {"ab cd"}},
      {"PATLOAD \"my file.pat", {"PATLOAD", "my file.pat"}},
      {"x\ny", {"x\ny"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(tokenizeCommandLine(c.line), c.tokens);
  }
}

TEST(SplitNameList, SplitsOnCommaSemicolonAndBarAndTrimsBlanksAndTabs) {
  // Blanks and tabs are trimmed only at the ends of a name, so "Walls Old" stays whole. Pieces
  // left empty between separators are dropped.
  EXPECT_EQ(splitNameList(" A ;; B| ,C "), (Tokens{"A", "B", "C"}));
  EXPECT_EQ(splitNameList("\tWalls Old\t|Doors"), (Tokens{"Walls Old", "Doors"}));
  EXPECT_EQ(splitNameList(" ;,| "), Tokens{});
  EXPECT_EQ(splitNameList(""), Tokens{});
}

TEST(ResolveCommandAlias, MapsAliasesAndUpperCasesOtherWords) {
  struct Case {
    const char* word;
    const char* command;
  };
  // The word is matched without regard to case, and a leading '-' is part of the alias, not an
  // option sign. Prefixes are not completed here: an unknown word comes back upper-cased, known
  // command or not.
  const Case cases[] = {{"LA", "LAYER"},  {"la", "LAYER"},   {"-layer", "LAYER"},
                        {"line", "LINE"}, {"print", "PLOT"}, {"5view", "ORTHO5"},
                        {"gd", "GRID"},   {"xyz", "XYZ"},    {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(resolveCommandAlias(c.word), c.command);
  }
}

TEST(ExpandCommandAlias, ReplacesOnlyTheFirstWordWhenItIsAnAlias) {
  struct Case {
    const char* line;
    const char* expanded;
  };
  // Only the alias itself is exchanged. Leading white space, the separator after the word and the
  // arguments stay as typed, and a first word that is no alias keeps its case, unlike in
  // resolveCommandAlias.
  const Case cases[] = {
      {"l 0,0 10,10", "LINE 0,0 10,10"},
      {"  co", "  COPY"},
      {"line 0,0", "line 0,0"},
      {"-layer", "LAYER"},
      {"", ""},
      {"   ", "   "},
      {"PRINT\tA", "PLOT\tA"},
      {"\r\nm 1", "\r\nMOVE 1"},
      {"unknown word", "unknown word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(expandCommandAlias(c.line), c.expanded);
  }
}

TEST(CommandTables, HoldTheirNamesOnceEach) {
  const auto distinct = [](auto names) {
    // The set holds views and no copies, so the text of the names must outlive it. The tables keep
    // that text.
    std::set<std::string_view> seen;
    for (const std::string_view name : names) {
      EXPECT_FALSE(name.empty());
      seen.insert(name);
    }
    return seen.size();
  };
  EXPECT_EQ(distinct(runtimeCommandTable()), 117u);
  EXPECT_EQ(distinct(windowCommandNames()), 55u);
  EXPECT_EQ(runtimeCommandTable().front(), "TRIM");
  EXPECT_EQ(runtimeCommandTable().back(), "IMPORTIMAGE");
  EXPECT_EQ(windowCommandNames().back(), "REFRESH");

  // Both ends of the range come from separate calls, so the table functions have to give access to
  // the same storage each time; a fresh copy per call would make the range invalid.
  std::set<std::string_view> known(runtimeCommandTable().begin(), runtimeCommandTable().end());
  known.insert(windowCommandNames().begin(), windowCommandNames().end());
  known.insert(ribbonCommandColumn().begin(), ribbonCommandColumn().end());
  // The runtime and window tables give at most 117 + 55 = 172 names, so the ribbon column must
  // supply at least one that neither has. The total equals the size of the built-in index.
  EXPECT_EQ(known.size(), 173u);
  std::set<std::string_view> aliases;
  for (const CommandAlias& row : commandAliasTable()) {
    SCOPED_TRACE(row.alias);
    // insert reports false for an alias already present, which would leave two rows competing for
    // one word.
    EXPECT_TRUE(aliases.insert(row.alias).second);
    // An alias equal to a command name would hide that command. Together with the next check this
    // also rules out chains: the target of an alias is a command and never another alias, so one
    // lookup is enough.
    EXPECT_FALSE(known.contains(row.alias));
    EXPECT_TRUE(known.contains(row.command));
    // Words are looked up regardless of case, so the stored form has to be the upper-cased one.
    EXPECT_EQ(asciiUpperCopy(std::string(row.alias)), row.alias);
  }
  EXPECT_EQ(aliases.size(), 169u);
}

TEST(CommandClasses, NameTheirMembersExactly) {
  struct Case {
    // The classes are plain functions on a name, so one loop can test them all through a pointer.
    bool (*test)(std::string_view);
    std::size_t members;
    const char* member;
    const char* outsider;
  };
  const Case cases[] = {
      {commandPromotesImportedDwg, 18, "BOUNDINGBOX", "MOVE"},
      {commandEditsSelection, 31, "UNISOLATE", "LINE"},
      {commandAllowedInBlockEdit, 19, "BLOCKBASE", "CIRCLE"},
      {isSketchCommand, 7, "REVCLOUD", "POLYGON"},
      {isSolarCommandName, 7, "SHADOWS", "SOLAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    EXPECT_TRUE(c.test(c.member));
    EXPECT_FALSE(c.test(c.outsider));
    EXPECT_FALSE(c.test(""));
    // Letter case matters.
    std::string lower(c.member);
    // The shift is valid for the letters A to Z only, so a member chosen for a case must not
    // contain digits or signs.
    for (char& ch : lower)
      ch = static_cast<char>(ch - 'A' + 'a');
    EXPECT_FALSE(c.test(lower));
    // Counting over the tables makes the check exact: a name added to a class or lost from it
    // changes the total, even if the member and the outsider of the case still answer correctly.
    std::size_t count = 0;
    for (const std::string_view name : runtimeCommandTable())
      count += c.test(name) ? 1 : 0;
    for (const std::string_view name : windowCommandNames())
      count += c.test(name) ? 1 : 0;
    // POINT is no command of either table.
    EXPECT_EQ(count + (c.test("POINT") ? 1 : 0), c.members);
  }
}

}  // namespace
}  // namespace kv
