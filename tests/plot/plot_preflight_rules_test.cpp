// Tests of the plot preflight's office rules: the built-in set, the rules file's parser and the
// loading of the file with its refusals.
#include "plot/preflight/plot_preflight_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Wraps rule objects in the version 1 envelope. The text goes in as it is, without escaping or
// checking, so the tests can also pass a rule that the parser must refuse. An empty string gives
// an empty rules array.
std::string rulesJson(const std::string& rules) {
  return "{\"version\": 1, \"rules\": [" + rules + "]}";
}

// Joins count copies of one minimal rule, putting a comma before each copy but the first, so the
// result fits straight into rulesJson. All copies share the name "r", so the 128-rule check also
// shows that names may repeat.
std::string repeatedRules(int count) {
  std::string rules;
  for (int i = 0; i < count; ++i)
    rules += std::string(i ? "," : "") + "{\"name\":\"r\",\"keywords\":[\"K\"]}";
  return rules;
}

TEST(PlotPreflightRulesTest, BuiltInRules) {
  const std::vector<PlotPreflightRule> rules = defaultPlotPreflightRules();
  // An ASSERT, because the lines below index up to rules[3] and a shorter list would be read past
  // its end.
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0].name, "SECTION");
  // Vector equality compares the order of the keywords as well as their text.
  EXPECT_EQ(rules[0].keywords, (std::vector<std::string>{"WALL", "COL", "STR", "SEC"}));
  EXPECT_EQ(rules[0].minWidthMm, 0.3);
  EXPECT_FALSE(rules[0].maxWidthMm);
  EXPECT_EQ(rules[1].name, "PATTERN");
  EXPECT_EQ(rules[1].maxWidthMm, 0.13);
  EXPECT_EQ(rules[2].name, "ANNOTATION");
  EXPECT_EQ(rules[2].recommendedWidthMm, 0.13);
  EXPECT_EQ(rules[3].name, "CENTER");
  EXPECT_TRUE(rules[3].requireNonContinuous);
  EXPECT_FALSE(rules[2].requireNonContinuous);
  // The match must find a whole keyword in the layer name: text before and after it does no harm,
  // while the shortened S-AX is not enough.
  EXPECT_TRUE(rules[3].matchesLayer("S-AXIS-1"));
  EXPECT_FALSE(rules[3].matchesLayer("S-AX"));
}

TEST(PlotPreflightRulesTest, ParsesAFileInOrder) {
  // Starting from the four built-in rules makes the later count of 2 prove that parsing replaces
  // the list and does not append to it.
  std::vector<PlotPreflightRule> rules = defaultPlotPreflightRules();
  // The old text shows that a successful parse empties the reason.
  std::string reason = "stale";
  ASSERT_TRUE(parsePlotPreflightRules(
      rulesJson("{\"name\":\"Thin\",\"keywords\":[\"thin\",\"x\"],\"min_mm\":0,\"max_mm\":0.1,"
                "\"require_noncontinuous\":true,\"recommend_mm\":0.05,\"other\":[1]},"
                "{\"name\":\"Any\",\"keywords\":[\"A\"]}"),
      rules, &reason));
  EXPECT_EQ(reason, "");
  // The unknown key "other" in the first rule did not stop the parse, and both rules arrive in
  // file order.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].name, "Thin");
  // Zero is a valid lower limit, so the accepted range includes its lower end.
  EXPECT_EQ(rules[0].minWidthMm, 0.0);
  EXPECT_EQ(rules[0].maxWidthMm, 0.1);
  EXPECT_TRUE(rules[0].requireNonContinuous);
  EXPECT_EQ(rules[0].recommendedWidthMm, 0.05);
  // Keywords are upper-cased when matched, not when stored.
  EXPECT_EQ(rules[0].keywords[0], "thin");
  EXPECT_TRUE(rules[0].matchesLayer("A-THIN"));
  // The second rule gives only its name and keywords: a limit left out tests as false, and a
  // recommendation left out reads as 0.0.
  EXPECT_FALSE(rules[1].minWidthMm);
  EXPECT_EQ(rules[1].recommendedWidthMm, 0.0);

  // An empty array is a valid file and removes the two rules parsed before. The reason argument
  // may be omitted.
  ASSERT_TRUE(parsePlotPreflightRules(rulesJson(""), rules));
  EXPECT_TRUE(rules.empty());
  // 128 is the largest count accepted; the refusal table below starts at 129.
  ASSERT_TRUE(parsePlotPreflightRules(rulesJson(repeatedRules(128)), rules));
  EXPECT_EQ(rules.size(), 128u);
}

TEST(PlotPreflightRulesTest, RefusedFilesKeepTheRules) {
  // With one more k appended, this makes the 65-byte name and the 65-byte keyword in the table.
  const std::string k64(64, 'k');
  std::string keywords33;
  for (int i = 0; i < 33; ++i)
    keywords33 += std::string(i ? "," : "") + "\"k\"";
  // Each row breaks one requirement and is otherwise well formed, so the expected reason can only
  // come from that fault. Keep it so when adding rows, or the row may stop at an earlier check.
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"version 2", "{\"version\":2,\"rules\":[]}",
       "expected JSON object with version=1 and rules array"},
      {"rules object", "{\"version\":1,\"rules\":{}}",
       "expected JSON object with version=1 and rules array"},
      {"root array", "[1]", "expected JSON object with version=1 and rules array"},
      {"version text", "{\"version\":\"1\",\"rules\":[]}",
       "expected JSON object with version=1 and rules array"},
      {"129 rules", rulesJson(repeatedRules(129)), "too many preflight rules"},
      {"rule not object", rulesJson("1"), "rule must be object"},
      {"no name", rulesJson("{\"keywords\":[\"a\"]}"), "rule needs nonempty name and keywords"},
      {"empty name", rulesJson("{\"name\":\"\",\"keywords\":[\"a\"]}"),
       "rule needs nonempty name and keywords"},
      {"65-byte name", rulesJson("{\"name\":\"" + k64 + "k\",\"keywords\":[\"a\"]}"),
       "rule needs nonempty name and keywords"},
      {"no keywords", rulesJson("{\"name\":\"n\",\"keywords\":[]}"),
       "rule needs nonempty name and keywords"},
      {"33 keywords", rulesJson("{\"name\":\"n\",\"keywords\":[" + keywords33 + "]}"),
       "rule needs nonempty name and keywords"},
      {"65-byte keyword", rulesJson("{\"name\":\"n\",\"keywords\":[\"" + k64 + "k\"]}"),
       "keyword must be a short nonempty string"},
      {"keyword number", rulesJson("{\"name\":\"n\",\"keywords\":[1]}"),
       "keyword must be a short nonempty string"},
      {"min above max",
       rulesJson("{\"name\":\"n\",\"keywords\":[\"a\"],\"min_mm\":0.5,\"max_mm\":0.3}"),
       "invalid weight min/max"},
      {"min 10.5", rulesJson("{\"name\":\"n\",\"keywords\":[\"a\"],\"min_mm\":10.5}"),
       "invalid weight min/max"},
      {"max negative", rulesJson("{\"name\":\"n\",\"keywords\":[\"a\"],\"max_mm\":-1}"),
       "invalid weight min/max"},
      {"require text",
       rulesJson("{\"name\":\"n\",\"keywords\":[\"a\"],\"require_noncontinuous\":1}"),
       "require_noncontinuous must be boolean"},
      {"recommend 11", rulesJson("{\"name\":\"n\",\"keywords\":[\"a\"],\"recommend_mm\":11}"),
       "recommend_mm must be between 0 and 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh built-in list for each case: a count of 4 afterwards means the refusal left the
    // caller's list alone, even where rules before the bad one could have been read.
    std::vector<PlotPreflightRule> rules = defaultPlotPreflightRules();
    std::string reason;
    EXPECT_FALSE(parsePlotPreflightRules(c.text, rules, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(rules.size(), 4u);
  }
  std::vector<PlotPreflightRule> rules;
  std::string reason;
  // Text cut off in mid-object fails as JSON before any rule is looked at. Only the part of the
  // message giving the position is compared, not its full wording.
  EXPECT_FALSE(parsePlotPreflightRules("{\"version\":1,", rules, &reason));
  EXPECT_NE(reason.find("at byte"), std::string::npos) << reason;
}

TEST(PlotPreflightRulesTest, LoadingTheFile) {
  test::TempDir dir;
  const auto path = dir / "plot_preflight_rules.json";
  std::vector<PlotPreflightRule> rules;
  std::string reason;
  // The list starts empty, so the four rules come from the loader: an empty path means the
  // built-in set and counts as success.
  EXPECT_TRUE(loadPlotPreflightRules({}, rules, &reason));
  EXPECT_EQ(rules.size(), 4u);
  // The file has not been written yet. A missing file is no failure either and also gives the
  // built-in set.
  EXPECT_TRUE(loadPlotPreflightRules(path, rules, &reason));
  EXPECT_EQ(rules.size(), 4u);

  // The rows share one list and depend on their order. The 131072-byte file leaves 0 rules, so the
  // count of 4 after the 131073-byte file shows that a refused load brings back the built-in set.
  // The padding is spaces after the closing brace, which JSON allows, so those two files differ
  // only in size: the envelope takes 27 bytes and 131045 spaces fill it up to the limit.
  const struct {
    const char* name;
    std::string text;
    bool loaded;
    std::size_t count;
    const char* reason;
  } cases[] = {
      {"one rule", rulesJson("{\"name\":\"n\",\"keywords\":[\"a\"]}"), true, 1, ""},
      {"131072 bytes", rulesJson("") + std::string(131072 - rulesJson("").size(), ' '), true, 0,
       ""},
      {"131073 bytes", rulesJson("") + std::string(131073 - rulesJson("").size(), ' '), false, 4,
       "Preflight rules file is unreadable or too large"},
      {"version 2", "{\"version\":2,\"rules\":[]}", false, 4,
       "expected JSON object with version=1 and rules array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFileBytes(path, c.text);
    // Cleared so that a reason left by an earlier row cannot be taken for this one's.
    reason.clear();
    EXPECT_EQ(loadPlotPreflightRules(path, rules, &reason), c.loaded);
    EXPECT_EQ(rules.size(), c.count);
    EXPECT_EQ(reason, c.reason);
  }
  // The loop leaves a regular file here, and create_symlink fails if the name is already taken.
  std::filesystem::remove(path);
  std::filesystem::create_symlink(dir / "elsewhere.json", path);
  // The link's target holds a valid rules file, so the refusal below is due to the link and not to
  // the contents.
  test::writeFileBytes(dir / "elsewhere.json", rulesJson(""));
  EXPECT_FALSE(loadPlotPreflightRules(path, rules, &reason));
  EXPECT_EQ(reason, "Preflight rules file is unreadable or too large");
  // A directory is refused with the same reason as a link or an oversized file.
  EXPECT_FALSE(loadPlotPreflightRules(dir.path(), rules, &reason));
  EXPECT_EQ(reason, "Preflight rules file is unreadable or too large");
}

TEST(PlotPreflightRulesTest, PathFollowsTheUserDataFolder) {
  test::ScopedVariable dataHome("XDG_DATA_HOME", "/data");
  EXPECT_EQ(plotPreflightRulesPath(),
            std::filesystem::path("/data/kalvenor/plot_preflight_rules.json"));
  // With neither variable to build on, the path comes back empty, which loadPlotPreflightRules
  // takes as a request for the built-in rules.
  test::ScopedVariable noDataHome("XDG_DATA_HOME", nullptr);
  test::ScopedVariable noHome("HOME", nullptr);
  EXPECT_TRUE(plotPreflightRulesPath().empty());
}

}  // namespace
}  // namespace kv
