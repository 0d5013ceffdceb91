// Release version texts, their order, and the update manifest's reader.
#include "app/feeds/updates.h"

#include <gtest/gtest.h>

namespace kv::ui_common::updates {
namespace {

// Version texts and manifests are taken whole or refused whole. parseVersion and parseManifest
// fill an output argument, and the tests preset it so that a refusal can be seen to leave it
// alone. Most manifest cases start from one valid body and spoil a single member.
TEST(ParseVersion, TakesThreePlainDecimalComponents) {
  const struct {
    const char* text;
    bool valid;
    Version version;
  } cases[] = {
      {"1.6.0", true, {1, 6, 0}},
      {"10.0.65535", true, {10, 0, 65535}},
      {"0.0.0", true, {0, 0, 0}},
      {"65535.65535.65535", true, {65535, 65535, 65535}},
      {"1.6", false, {}},
      {"1.6.0.1", false, {}},
      {"01.6.0", false, {}},
      {"1.6.00", false, {}},
      {"1.6.0-beta", false, {}},
      {"1.6.0b", false, {}},
      {"1.70000.0", false, {}},
      {"1.65536.0", false, {}},
      {"1..0", false, {}},
      {".1.0", false, {}},
      {"1.0.", false, {}},
      {" 1.0.0", false, {}},
      {"+1.0.0", false, {}},
      {"1.5.50f", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row of the table holds 9.9.9, so an untouched version can be told from one reset to zero
    // or half filled. For "1.6.0-beta" the call must return false and leave 9.9.9, not 1.6.0.
    Version version{9, 9, 9};
    EXPECT_EQ(parseVersion(c.text, version), c.valid);
    const Version expected = c.valid ? c.version : Version{9, 9, 9};
    EXPECT_EQ(version, expected);
  }
}

TEST(VersionOrder, ComparesMajorThenMinorThenPatch) {
  const Version current{1, 5, 3};
  EXPECT_FALSE((Version{1, 5, 3}) > current);
  // Compared as text, "1.5.10" would sort before "1.5.3"; compared as numbers, 10 beats 3.
  EXPECT_TRUE((Version{1, 5, 10}) > current);
  EXPECT_TRUE((Version{2, 0, 0}) > current);
  // The minor number decides here whatever the patch is: 4 is less than 5, so 99 does not count.
  EXPECT_FALSE((Version{1, 4, 99}) > current);
}

const std::string kDigest(64, 'a');

std::string manifestJson(const std::string& members) {
  return "{" + members + "}";
}

// The replacement goes in as raw JSON, so a string must bring its own quotes: "\"1.6\"" gives a
// text and "1.6" a number. An empty replacement drops the member. The default key matches none,
// which keeps all five.
std::string validMembers(const std::string& replaceKey = "", const std::string& with = "") {
  const std::pair<std::string, std::string> members[] = {
      {"schema", "1"},
      {"channel", "\"stable\""},
      {"version", "\"1.6.0\""},
      {"notes", "\"Faster DXF import.\""},
      {"sha256", "\"" + kDigest + "\""},
  };
  std::string json;
  for (const auto& [key, value] : members) {
    // The skip comes before the comma is added, so a dropped member leaves no stray comma behind.
    if (key == replaceKey && with.empty()) continue;
    if (!json.empty()) json += ",";
    json += "\"" + key + "\":" + (key == replaceKey ? with : value);
  }
  return json;
}

TEST(ParseManifest, ReadsAValidManifest) {
  Manifest manifest;
  // The unknown member "extra" must be passed over, not refused.
  ASSERT_TRUE(parseManifest(manifestJson(validMembers() + ",\"extra\":[1]"), manifest));
  EXPECT_EQ(manifest.version, (Version{1, 6, 0}));
  EXPECT_EQ(manifest.versionText, "1.6.0");
  EXPECT_EQ(manifest.notes, "Faster DXF import.");
  EXPECT_EQ(manifest.sha256, kDigest);
}

TEST(ParseManifest, RefusesAnyMemberOutsideItsRule) {
  std::string upper(64, 'A');
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"upper-case digest", manifestJson(validMembers("sha256", "\"" + upper + "\""))},
      {"short digest", manifestJson(validMembers("sha256", "\"" + std::string(63, 'a') + "\""))},
      {"no digest", manifestJson(validMembers("sha256"))},
      {"channel beta", manifestJson(validMembers("channel", "\"beta\""))},
      {"channel Stable", manifestJson(validMembers("channel", "\"Stable\""))},
      {"schema as text", manifestJson(validMembers("schema", "\"1\""))},
      {"schema 2", manifestJson(validMembers("schema", "2"))},
      {"version as number", manifestJson(validMembers("version", "1.6"))},
      {"version 1.6", manifestJson(validMembers("version", "\"1.6\""))},
      {"notes with <", manifestJson(validMembers("notes", "\"see <here>\""))},
      {"empty notes", manifestJson(validMembers("notes", "\"\""))},
      {"long notes", manifestJson(validMembers("notes", "\"" + std::string(501, 'n') + "\""))},
      {"not an object", "[1]"},
      {"broken JSON", "{\"schema\":1,"},
      {"9000 bytes", manifestJson(validMembers()) + std::string(9000, ' ')},
  };
  // The last row is a valid manifest followed by 9000 blanks, which JSON allows, so only its
  // length can get it refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Manifest manifest;
    manifest.versionText = "kept";
    EXPECT_FALSE(parseManifest(c.body, manifest));
    EXPECT_EQ(manifest.versionText, "kept");
  }
}

}  // namespace
}  // namespace kv::ui_common::updates
