// The canonical JSON text: number spelling, string escapes, member order, construction helpers,
// and random trees that our reader reads back unchanged.
#include "mcp/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/json/json_reader.h"
#include "tests/mcp/json_tree_samples.h"

namespace kv {
namespace {

// Makes a string value explicitly, so that the expected members below stay short to write.
JsonValue text(std::string value) {
  return JsonValue(std::move(value));
}

TEST(JsonWriter, WritesNumbersInSeventeenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Trailing zeros are dropped, so 1.5 stays short. The exponent form starts at 1e17 on the large
  // side, with 1e16 still written out, and below 0.0001 on the small side. The pair
  // 9007199254740992 and 9007199254740994 are neighbouring doubles and must not share a text. NaN
  // and both infinities have no JSON number and become null, while -0 keeps its sign.
  const Case cases[] = {
      {1.0, "1"},
      {-32600.0, "-32600"},
      {1.5, "1.5"},
      {0.1, "0.10000000000000001"},
      {1000000.0, "1000000"},
      {1e21, "1e+21"},
      {0.00001, "1.0000000000000001e-05"},
      {0.0001, "0.0001"},
      {1e16, "10000000000000000"},
      {1e17, "1e+17"},
      {9007199254740992.0, "9007199254740992"},
      {9007199254740994.0, "9007199254740994"},
      {-4503599627370495.5, "-4503599627370495.5"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {-0.0, "-0"},
      {0.0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.9406564584124654e-324"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(test::jsonText(JsonValue(c.value)), c.text);
  }
}

TEST(JsonWriter, QuotesControlBytesAndKeepsEverythingElse) {
  struct Case {
    // A std::string and not a pointer, because one case holds a zero byte, which needs an explicit
    // length to be kept.
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"\t\"\x1f", "\"\\t\\\"\\u001f\""},
      {std::string("\x01", 1), "\"\\u0001\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"\b\f\n\r\\", "\"\\b\\f\\n\\r\\\\\""},
      {"\x7f/", "\"\x7f/\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      // Bytes that are not UTF-8 pass unchanged: nothing is checked or replaced.
      {"\xff\xc3", "\"\xff\xc3\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same expectation is put to jsonQuote and to the writer, so the two cannot drift apart.
    EXPECT_EQ(jsonQuote(c.bytes), c.text);
    EXPECT_EQ(test::jsonText(JsonValue(c.bytes)), c.text);
  }
}

TEST(JsonWriter, WritesMembersInAscendingByteOrderOfTheirKeys) {
  // The members go in as jsonrpc, id, result and come out as id, jsonrpc, result: insertion order
  // has no effect on the text.
  JsonValue reply(JsonValue::Object{});
  addJsonMember(reply, "jsonrpc", text("2.0"));
  addJsonMember(reply, "id", JsonValue(1.0));
  addJsonMember(reply, "result", JsonValue(JsonValue::Object{}));
  EXPECT_EQ(test::jsonText(reply), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}");

  // The order is by byte and not alphabetical: Z is 0x5A, the underscore 0x5F and r 0x72.
  const JsonValue meta = makeJsonObject(
      {{"resultType", text("complete")}, {"_meta", JsonValue()}, {"Z", JsonValue(true)}});
  EXPECT_EQ(test::jsonText(meta), "{\"Z\":true,\"_meta\":null,\"resultType\":\"complete\"}");
  // A key that is a prefix of another comes first; bytes above 0x7F sort after ASCII.
  const JsonValue prefix =
      makeJsonObject({{"\xc3\xa9", JsonValue(3.0)}, {"ab", JsonValue(2.0)}, {"a", JsonValue(1.0)}});
  // Bytes must compare as unsigned here; as signed values 0xC3 would be negative and sort before
  // a.
  EXPECT_EQ(test::jsonText(prefix), "{\"a\":1,\"ab\":2,\"\xc3\xa9\":3}");
}

TEST(JsonWriter, WritesEmptyContainersAndScalars) {
  EXPECT_EQ(test::jsonText(JsonValue(JsonValue::Object{})), "{}");
  EXPECT_EQ(test::jsonText(JsonValue(JsonValue::Array{})), "[]");
  EXPECT_EQ(test::jsonText(JsonValue()), "null");
  EXPECT_EQ(test::jsonText(JsonValue(true)), "true");
  EXPECT_EQ(test::jsonText(JsonValue(false)), "false");
  EXPECT_EQ(test::jsonText(makeJsonArray({JsonValue(1.0), text("x"), makeJsonArray({})})),
            "[1,\"x\",[]]");
}

TEST(JsonWriter, AppendsToWhatTheOutputHolds) {
  std::string output = "prefix";
  // The writer adds to the string and never clears it, so a caller who wants only this value must
  // start with an empty one.
  writeJsonValue(makeJsonArray({JsonValue()}), output);
  EXPECT_EQ(output, "prefix[null]");
}

TEST(JsonWriter, FirstOfARepeatedKeyWins) {
  EXPECT_EQ(test::jsonText(makeJsonObject({{"k", JsonValue(1.0)}, {"k", JsonValue(2.0)}})),
            "{\"k\":1}");
  JsonValue object = makeJsonObject({{"k", JsonValue(1.0)}});
  // Adding a key that is already there leaves the old value 1 in place; this call cannot be used
  // to replace a member.
  addJsonMember(object, "k", JsonValue(2.0));
  EXPECT_EQ(test::jsonText(object), "{\"k\":1}");
}

TEST(JsonWriter, RandomTreesReadBackUnchanged) {
  // A fixed seed makes a failing tree come up again on the next run.
  std::mt19937_64 random(0x4B56'4D43'50ull);
  for (int i = 0; i < 400; ++i) {
    const JsonValue tree = test::randomJsonTree(random, 5);
    const std::string json = test::jsonText(tree);
    JsonValue read;
    std::string error;
    JsonReader reader{json, json.size(), 64, 1'000'000, 0, 0};
    // A text that was not read leaves nothing worth comparing, so the test stops here and prints
    // the JSON.
    ASSERT_TRUE(reader.parse(read, &error)) << error << " in " << json;
    ASSERT_TRUE(test::sameJsonTree(tree, read)) << json;
    // Writing the tree that was read must give the same bytes again, which shows that the text
    // depends on the value alone.
    EXPECT_EQ(test::jsonText(read), json);
  }
}

}  // namespace
}  // namespace kv
