// The command index without a file: built-in entries, resolution, suggestions, completion and
// the names picked outside the command line.
#include "commands/runtime/command_index.h"
#include "tests/commands/runtime/command_index_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using test::findEntry;

TEST(CommandIndexBuiltIn, HasOneEntryPerKnownCommand) {
  const std::vector<CommandIndexEntry> entries = CommandIndex::builtIn();
  EXPECT_EQ(entries.size(), 173u);
  EXPECT_EQ(CommandIndex::runtimeCommandNames().size(), 173u);
  // The built-in index is ordered by name, unlike runtimeCommandNames(), which keeps the order of
  // the tables and starts with TRIM.
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
  for (const CommandIndexEntry& entry : entries) {
    EXPECT_EQ(entry.group, "Command");
    // Without a file there are no texts for a command, so the label repeats the name, and group
    // and description are the same for each entry.
    EXPECT_EQ(entry.label, entry.name);
    EXPECT_EQ(entry.description, "Kalvenor command");
  }
  EXPECT_EQ(findEntry(entries, "LINE")->aliases, std::vector<std::string>{"L"});
  // The vectors are compared element by element, so the order of the aliases counts as well as
  // their presence.
  EXPECT_EQ(findEntry(entries, "REVIEWARCHIVE")->aliases,
            (std::vector<std::string>{"RA", "RVA", "REVARCHIVE", "REVIEWS", "RVS"}));
  EXPECT_EQ(findEntry(entries, "GRID")->aliases, std::vector<std::string>{"GD"});
  EXPECT_TRUE(findEntry(entries, "LAYERMETA")->aliases.empty());
}

TEST(CommandIndexBuiltIn, KnownNamesListRuntimeRibbonThenWindowCommands) {
  const std::vector<std::string> names = CommandIndex::runtimeCommandNames();
  EXPECT_EQ(names[0], "TRIM");
  // The 117 names of the runtime table fill the indices 0 to 116. GRID follows as the first name
  // which that table lacks, and a name already listed is not repeated.
  EXPECT_EQ(names[116], "IMPORTIMAGE");
  EXPECT_EQ(names[117], "GRID");
  EXPECT_EQ(names[118], "CTBCREATE");
  EXPECT_EQ(names.back(), "REFRESH");
}

TEST(CommandIndex, InstanceWithoutAFileIsTheBuiltInIndex) {
  // A configured file could change entries, and the comparison with the built-in index would then
  // fail for a reason outside this test.
  if (std::getenv("KALVENOR_COMMAND_INDEX")) GTEST_SKIP() << "an index file is configured";
  EXPECT_EQ(CommandIndex::instance(), CommandIndex::builtIn());
  EXPECT_EQ(CommandIndex::names().size(), 173u);
}

TEST(CommandIndex, ResolvesNamesAliasesAndUniquePrefixes) {
  struct Case {
    const char* word;
    const char* command;
  };
  // An exact name or alias is taken before prefixes are considered: "line" gives LINE although
  // LINETYPE begins with it, and "l" gives LINE although many names start with L. A prefix counts
  // only if a single command fits, as "linet" does; an ambiguous or unknown word gives an empty
  // name. Blanks and tabs are not trimmed or cut off, so "line\t" fails.
  const Case cases[] = {
      {"li ne", ""},         {"line\t", ""},     {"", ""},       {"lin", ""},  // LINE and LINETYPE
      {"linet", "LINETYPE"}, {"line", "LINE"},   {"l", "LINE"},  {"print", "PLOT"},
      {"circ", "CIRCLE"},    {"theme", "THEME"}, {"gd", "GRID"}, {"layermet", "LAYERMETA"},
      {"zzz", ""},           {"laye", ""},  // LAYER and its longer relatives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(CommandIndex::resolve(c.word), c.command);
  }
}

TEST(CommandIndex, NormalizeNameKeepsTheFirstWord) {
  // The word ends at the first blank or carriage return and is upper-cased. Leading blanks are not
  // skipped, so " L" has an empty first word.
  EXPECT_EQ(CommandIndex::normalizeName("circle 5"), "CIRCLE");
  EXPECT_EQ(CommandIndex::normalizeName("ab\rc"), "AB");
  EXPECT_EQ(CommandIndex::normalizeName(" L"), "");
  EXPECT_EQ(CommandIndex::normalizeName(""), "");
}

TEST(CommandIndex, SuggestRanksAliasesPrefixesAndNearMisses) {
  // Lower scores rank first. LINE has the alias L and gets -50, ahead of the names that merely
  // start with L. Those score the number of letters still to be typed: LOCK 3, LAYER 4, LENGTH 5,
  // LEAKSIM 6. As a plain prefix match LINE would score 3.
  EXPECT_EQ(CommandIndex::suggest("L", 5),
            (std::vector<CommandSuggestion>{
                {"LINE", -50}, {"LOCK", 3}, {"LAYER", 4}, {"LENGTH", 5}, {"LEAKSIM", 6}}));
  const std::vector<CommandSuggestion> misspelt = CommandIndex::suggest("CIRLCE", 3);
  ASSERT_FALSE(misspelt.empty());
  // Two edits separate the words. A near miss scores far above a prefix match, so it leads only
  // when nothing fits better.
  EXPECT_EQ(misspelt.front(), (CommandSuggestion{"CIRCLE", 346}));
  // An exact name scores 0, a word inside a name 100 + 4 * position + the extra length.
  EXPECT_EQ(CommandIndex::suggest("circle", 1).front(), (CommandSuggestion{"CIRCLE", 0}));
  const std::vector<CommandSuggestion> inner = CommandIndex::suggest("IMPORT", 40);
  // IMPORT starts at position 5 of LAYERIMPORT and leaves 5 letters over: 100 + 4 * 5 + 5 = 125.
  // Such matches rank behind the prefix matches, so the list is long and the entry is searched for
  // anywhere in it.
  EXPECT_NE(std::find(inner.begin(), inner.end(), CommandSuggestion{"LAYERIMPORT", 125}),
            inner.end());
  EXPECT_TRUE(CommandIndex::suggest(" L", 5).empty());
  EXPECT_TRUE(CommandIndex::suggest("", 5).empty());
  // A word too far from every name gets no suggestion at all, not a poor one.
  EXPECT_TRUE(CommandIndex::suggest("QQQQQQQQ", 5).empty());
  EXPECT_EQ(CommandIndex::suggest("L", 0).size(), 0u);
}

TEST(CommandIndex, CompleteTakesTheBestSuggestion) {
  EXPECT_EQ(CommandIndex::complete("CIRC"), "CIRCLE");
  // The arguments are ignored: only the first word, "l", is looked up, and its alias match is the
  // best suggestion.
  EXPECT_EQ(CommandIndex::complete("l 0,0"), "LINE");
  EXPECT_EQ(CommandIndex::complete(""), "");
  EXPECT_EQ(CommandIndex::complete("QQQQQQQQ"), "");
}

TEST(CommandIndex, RuntimeNameKeepsTheWordAsTyped) {
  // The result is the typed word with one blank added. Letter case is kept and an alias is not
  // replaced by its command; the index only decides whether the word is known.
  EXPECT_EQ(CommandIndex::runtimeName("l"), "l ");
  EXPECT_EQ(CommandIndex::runtimeName("Theme"), "Theme ");
  EXPECT_EQ(CommandIndex::runtimeName("gd"), "gd ");
  EXPECT_FALSE(CommandIndex::runtimeName("nope").has_value());
  EXPECT_FALSE(CommandIndex::runtimeName("").has_value());
  EXPECT_FALSE(CommandIndex::runtimeName("li ne").has_value());
  EXPECT_FALSE(CommandIndex::runtimeName("circ").has_value());  // a prefix is no name
}

TEST(CommandIndex, MatchScoreIsTheEditDistance) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  };
  // Single insertions, deletions and replacements cost 1 each. Swapped neighbours have no cheaper
  // step of their own, so CIRLCE is 2 away from CIRCLE. KITTEN needs two replacements and one
  // added G. Case counts, so "line" differs from LINE in all 4 letters and words must be
  // upper-cased before they are compared.
  const Case cases[] = {{"", "", 0},         {"", "ABC", 3},          {"ABC", "", 3},
                        {"LINE", "LINE", 0}, {"CIRLCE", "CIRCLE", 2}, {"KITTEN", "SITTING", 3},
                        {"line", "LINE", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "/" + c.b);
    EXPECT_EQ(CommandIndex::matchScore(c.a, c.b), c.distance);
  }
}

}  // namespace
}  // namespace kv
