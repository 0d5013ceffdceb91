// The command browser's score bands and the ranking's order, over a small made-up index.
#include "render/chrome/panels/command_browser_ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::ui {
namespace {

// Fields are filled by position: the third is fixed to "Command" and the label comes fourth, the
// "fourth column" of the cases below. Columns left at their default stay empty, so a case sets
// just the text it means to match.
CommandIndexEntry entry(std::string name, std::vector<std::string> aliases = {},
                        std::string label = {}, std::string description = {}) {
  return {std::move(name), std::move(aliases), "Command", std::move(label), std::move(description)};
}

TEST(CommandBrowserScore, EachRuleHasItsBand) {
  // Lower scores rank better. Within a band the score grows with distance from the ideal match:
  // LINEX scores 26 and LINEAR 27 as alias prefixes, one and two letters longer than LINE. In
  // "draw a line" the match starts at offset 7 and gives 117; in "all lines" it starts at 4 and
  // gives 114. The near misses fit 300 + 20 per edit + name length, so LINE against LIME is 300 +
  // 20 + 4 = 324.
  const struct {
    const char* name;
    CommandIndexEntry entry;
    const char* query;
    std::int32_t score;
  } cases[] = {
      {"empty query", entry("ARC"), "", 0},
      {"exact name", entry("LINE"), "LINE", -100},
      {"exact alias", entry("LN", {"LINE"}), "LINE", -90},
      {"name prefix", entry("LINES"), "LINE", 1},
      {"alias prefix", entry("PL", {"LINEX"}), "LINE", 26},
      {"inside the name", entry("XLINE"), "LINE", 73},
      {"fourth column, upper-cased", entry("TRACE", {}, "draw a line"), "LINE", 117},
      {"fourth column, after false starts", entry("TRACE", {}, "all lines"), "LINE", 114},
      {"description, upper-cased", entry("TRACE", {}, "", "a polyline"), "LINE", 156},
      {"near miss", entry("LINE"), "LNIE", 344},
      {"two substitutions", entry("LINE"), "LXYE", 344},
      {"one edit", entry("LINE"), "LIME", 324},
      {"two edits to the first six bytes", entry("LINES"), "LIME", 345},
      {"the name is cut two past the query", entry("LINESTYLE"), "LIME", kNoCommandMatch},
      {"three edits is too far", entry("LINE"), "LXYZ", kNoCommandMatch},
      {"no match", entry("CIRCLE"), "LINE", kNoCommandMatch},
      // Names, aliases and the upper-cased columns never match lower-case text.
      {"lower case never matches", entry("LINE", {"LINE"}, "line", "line"), "line",
       kNoCommandMatch},
      // The first alias that begins with the query ends the search.
      {"first alias prefix wins", entry("PL", {"LINEAR", "LINE"}), "LINE", 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commandBrowserScore(c.entry, c.query), c.score);
  }
}

// ARC has no match for LINE and is dropped. LINEA and LINEB tie as names one letter longer than
// the query, so the name decides; LINEAR is two longer and comes after both.
TEST(CommandBrowserRanking, BestFirstTiesByNameShorterFirst) {
  const std::vector<CommandIndexEntry> index{entry("ARC"),   entry("LINEB"), entry("LINEA"),
                                             entry("LINE"),  entry("XLINE"), entry("LN", {"LINE"}),
                                             entry("LINEAR")};
  std::vector<std::string> names;
  for (const CommandIndexEntry& e : rankCommandBrowserEntries(index, "LINE"))
    names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"LINE", "LN", "LINEA", "LINEB", "LINEAR", "XLINE"}));
  names.clear();
  // An empty query scores each entry 0, so nothing is dropped and the name alone sets the order:
  // LINEAR falls between LINEA and LINEB.
  for (const CommandIndexEntry& e : rankCommandBrowserEntries(index, ""))
    names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"ARC", "LINE", "LINEA", "LINEAR", "LINEB", "LN", "XLINE"}));
}

TEST(CommandBrowserRanking, TheIndexNormalisesTheQuery) {
  // Lower case is upper-cased by the index, and a leading blank leaves nothing to search for.
  const auto typed = rankCommandBrowserEntries("line");
  // front() on an empty vector is undefined, so the test stops here if nothing matched.
  ASSERT_FALSE(typed.empty());
  EXPECT_EQ(typed.front().get().name, "LINE");
  // The blank ends the query before its first letter, so the whole index comes back, as for an
  // empty query.
  EXPECT_EQ(rankCommandBrowserEntries(" LINE").size(), CommandIndex::instance().size());
  EXPECT_EQ(rankCommandBrowserEntries("LINE extra").front().get().name, "LINE");
}

}  // namespace
}  // namespace kv::ui
