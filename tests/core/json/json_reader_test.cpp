// Bounded JSON reader: grammar, strings, limits and the exact fault with its byte offset.
#include "core/json/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/json/json_value.h"

namespace kv {
namespace {

// Feeds text to a bounded JSON reader and compares either the value it builds or the full fault
// text with its byte offset. Refused input goes through parseError, which turns success into the
// marker "(parsed)" so both outcomes compare as plain strings, and accepted input goes through
// parseOk, which hands back the value. Both build a fresh reader per call from the text and a
// Limits, and a test narrows just the limit it is about. The tests on what a failed parse leaves
// behind, and on keeping a member's raw bytes, build the reader themselves because their outputs
// must hold something beforehand.
struct Limits {
  std::uint64_t bytes = 1u << 20;
  std::uint64_t depth = 32;
  std::uint64_t nodes = 200000;
};

std::string parseError(std::string_view text, Limits limits = {}) {
  // The byte, depth and node limits are passed by position and share one type, so swapping two of
  // them would still compile.
  JsonReader reader{text, limits.bytes, limits.depth, limits.nodes, 0, 0};
  JsonValue value;
  std::string error;
  // The marker differs from the fault texts, so input accepted by mistake shows up as a readable
  // mismatch.
  if (reader.parse(value, &error)) return "(parsed)";
  return error;
}

// Parses text that must be accepted. A function returning a value cannot use ASSERT_TRUE, so a
// failure is recorded with the fault text and the caller still gets a value; callers therefore
// check the kind, or let std::get throw, before relying on the content.
JsonValue parseOk(std::string_view text, Limits limits = {}) {
  JsonReader reader{text, limits.bytes, limits.depth, limits.nodes, 0, 0};
  JsonValue value;
  std::string error;
  EXPECT_TRUE(reader.parse(value, &error)) << error;
  return value;
}

// nested(2, "1") gives "[[1]]", with the 1 at depth 2 when the outer array counts as 0. An empty
// inner text gives "[[]]", where the innermost array is itself the deepest value.
std::string nested(int arrays, std::string_view inner) {
  return std::string(arrays, '[') + std::string(inner) + std::string(arrays, ']');
}

// For a count of at least 1 the text is 2 * count + 1 bytes long and holds count + 1 values, the
// array being one of them. numberArray(3) is "[1,1,1]".
std::string numberArray(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i)
    text += i == 0 ? "1" : ",1";
  return text + "]";
}

TEST(JsonReader, RefusesWithMessageAndOffset) {
  // The text is a std::string, not a char pointer, so that the row with a raw zero byte can carry
  // its length of 3 and is not cut at the zero.
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // Offsets follow the kind of fault. A number out of range is reported at its end, so "1e999"
  // gives 5. A repeated key is reported after its value has been read, at the closing brace in
  // byte 12. A bad continuation byte is reported at that byte, but a bad code point at its lead
  // byte. A value starting with an unexpected byte ends up as "invalid number", which is why "nul"
  // and "[1,]" share that message. The byte-order mark is split from the "1" because a hex escape
  // would swallow the digit.
  const Case cases[] = {
      {"empty", "", "unexpected end of JSON at byte 0"},
      {"only whitespace", " \n", "unexpected end of JSON at byte 2"},
      {"two values", "1 2", "trailing bytes after JSON value at byte 2"},
      {"form feed is not whitespace", "\f1", "invalid number at byte 0"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "1",
       "invalid number at byte 0"},
      {"leading zero", "01", "trailing bytes after JSON value at byte 1"},
      {"bare fraction point", "1.", "invalid fraction at byte 2"},
      {"fraction without digit", "1.e5", "invalid fraction at byte 2"},
      {"bare exponent", "1e", "invalid exponent at byte 2"},
      {"exponent sign only", "1e+", "invalid exponent at byte 3"},
      {"lone minus", "-", "truncated number at byte 1"},
      {"minus then letter", "-a", "invalid number at byte 1"},
      {"plus sign", "+1", "invalid number at byte 0"},
      {"overflow", "1e999", "number is not finite/representable at byte 5"},
      {"negative overflow", "[-1e400]", "number is not finite/representable at byte 7"},
      {"underflow to zero", "1e-400", "number is not finite/representable at byte 6"},
      {"literal with tail", "truex", "trailing bytes after JSON value at byte 4"},
      {"cut literal", "nul", "invalid number at byte 0"},
      {"wrong case literal", "True", "invalid number at byte 0"},
      {"trailing comma in array", "[1,]", "invalid number at byte 3"},
      {"trailing comma in object", "{\"a\":1,}", "expected string at byte 7"},
      {"missing comma", "[1 2]", "expected ',' or ']' at byte 3"},
      {"missing colon", "{\"a\" 1}", "expected ':' at byte 5"},
      {"unquoted key", "{a:1}", "expected string at byte 1"},
      {"object member separator", "{\"a\":1;}", "expected ',' or '}' at byte 6"},
      {"open array", "[1", "unterminated array at byte 2"},
      {"open array no element", "[", "unexpected end of JSON at byte 1"},
      {"open object", "{\"a\":1", "unterminated object at byte 6"},
      {"open object no key", "{", "expected string at byte 1"},
      {"missing member value", "{\"a\":}", "invalid number at byte 5"},
      {"duplicate key", "{\"a\":1,\"a\":2}", "duplicate object key at byte 12"},
      {"duplicate key after unescaping", "{\"a\":1,\"\\u0061\":2}",
       "duplicate object key at byte 17"},
      {"unterminated string", "\"abc", "unterminated string at byte 4"},
      {"raw tab in string", "\"a\tb\"", "unescaped control character in string at byte 2"},
      {"raw zero byte in string", std::string("\"\0\"", 3),
       "unescaped control character in string at byte 1"},
      {"unknown escape", "\"\\x\"", "invalid string escape at byte 2"},
      {"backslash at end", "\"\\", "truncated string escape at byte 2"},
      {"short unicode escape", "\"\\u12\"", "truncated unicode escape at byte 3"},
      {"non-hex unicode escape", "\"\\u12G4\"", "invalid unicode escape at byte 3"},
      {"lone low surrogate", "\"\\uDE00\"", "unpaired low surrogate at byte 3"},
      {"lone high surrogate", "\"\\uD83D\"", "unpaired high surrogate at byte 7"},
      {"high surrogate then text", "\"\\uD83Dabcdefgh\"", "unpaired high surrogate at byte 7"},
      {"high surrogate then non-surrogate", "\"\\uD83D\\u0041\"",
       "invalid low surrogate at byte 9"},
      {"high surrogate then bad hex", "\"\\uD83D\\uDZ00\"", "invalid low surrogate at byte 9"},
      {"overlong slash", "\"\xC0\xAF\"", "invalid UTF-8 lead byte in string at byte 1"},
      {"lone continuation byte", "\"\x80\"", "invalid UTF-8 lead byte in string at byte 1"},
      {"lead above F4", "\"\xF5\x80\x80\x80\"", "invalid UTF-8 lead byte in string at byte 1"},
      {"encoded surrogate", "\"\xED\xA0\x80\"", "invalid UTF-8 code point in string at byte 1"},
      {"overlong three bytes", "\"\xE0\x80\xAF\"", "invalid UTF-8 code point in string at byte 1"},
      {"overlong four bytes", "\"\xF0\x8F\xBF\xBF\"",
       "invalid UTF-8 code point in string at byte 1"},
      {"above U+10FFFF", "\"\xF4\x90\x80\x80\"", "invalid UTF-8 code point in string at byte 1"},
      {"cut sequence", "\"\xE2\x82", "truncated UTF-8 sequence in string at byte 1"},
      {"bad continuation", "\"\xE2\x28\xA1\"",
       "invalid UTF-8 continuation byte in string at byte 2"},
      {"sequence cut by the quote", "\"\xC3\"",
       "invalid UTF-8 continuation byte in string at byte 2"},
  };
  for (const Case& c : cases) {
    // The trace names the row in a failure message and ends with the iteration. Since the check
    // below is not fatal, one wrong row does not hide the ones after it.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseError(c.text), c.error);
  }
}

// "[1,2]" is exactly 5 bytes and passes. One trailing blank makes it 6, so whitespace counts
// towards the limit, and the fault names byte 0 rather than the first byte beyond the limit.
TEST(JsonReader, ByteLimitIsInclusive) {
  EXPECT_EQ(parseError("[1,2]", {.bytes = 5}), "(parsed)");
  EXPECT_EQ(parseError("[1,2] ", {.bytes = 5}), "JSON frame exceeds byte limit at byte 0");
}

// With six arrays the outermost is at depth 0 and the number at depth 6, the limit itself. A
// seventh array moves the number to depth 7, and the fault points at the number, which follows
// seven brackets and so is byte 7.
TEST(JsonReader, DepthLimitCountsTheTopLevelAsZero) {
  const Limits limits{.depth = 6};
  EXPECT_EQ(parseError(nested(6, "1"), limits), "(parsed)");
  EXPECT_EQ(parseError(nested(7, "1"), limits), "JSON nesting limit exceeded at byte 7");
  // An empty array at the deepest allowed level has no elements to go deeper.
  EXPECT_EQ(parseError(nested(7, ""), limits), "(parsed)");
  // Here the eighth array is the value that is too deep, at depth 7, and its opening bracket is
  // byte 7.
  EXPECT_EQ(parseError(nested(8, ""), limits), "JSON nesting limit exceeded at byte 7");
  // Object members go one level deeper just like array elements.
  EXPECT_EQ(parseError("{\"a\":{\"b\":1}}", {.depth = 1}),
            "JSON nesting limit exceeded at byte 10");
  // The innermost object sits at depth 2, equal to the limit, and being empty it holds nothing
  // deeper.
  EXPECT_EQ(parseError("{\"a\":{\"b\":{}}}", {.depth = 2}), "(parsed)");
}

// The array itself is a node, so 79 numbers make 80 nodes and still fit. With 80 numbers the last
// one is node 81, and it starts at byte 1 + 2 * 79 = 159, where the fault is reported.
TEST(JsonReader, NodeLimitCountsValuesNotKeys) {
  const Limits limits{.nodes = 80};
  EXPECT_EQ(parseError(numberArray(79), limits), "(parsed)");
  EXPECT_EQ(parseError(numberArray(80), limits), "JSON node limit exceeded at byte 159");
  // An object with 79 members has 80 values counting itself. If keys were counted too it would
  // have 159 nodes and be refused.
  std::string object = "{";
  for (int i = 0; i < 79; ++i)
    object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":null";
  object += "}";
  EXPECT_EQ(parseError(object, limits), "(parsed)");
}

TEST(JsonReader, AcceptsTheFourWhitespaceBytesAroundValues) {
  // Blanks stand before and after the top-level value, inside the brackets and around the comma
  // and colon, so a reader that skips them in just some of these places fails here.
  const JsonValue value = parseOk(" \t\r\n[ 1 ,\t{ \"a\" :\r\n true } ] \n");
  ASSERT_EQ(value.kind(), JsonValue::kArray);
  const auto& elements = std::get<JsonValue::Array>(value.data);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(std::get<double>(elements[0].data), 1.0);
  const JsonValue* a = JsonValue::find(&elements[1], "a");
  // This check is fatal because the lines below dereference the pointer.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind(), JsonValue::kBoolean);
  EXPECT_TRUE(std::get<bool>(a->data));
}

TEST(JsonReader, ConvertsNumbersToTheNearestDouble) {
  struct Case {
    const char* text;
    double value;
  };
  // The long integer has more digits than a double can hold, so it must round to the nearest one.
  // The last row is the largest finite magnitude of a double, which must still be accepted while
  // 1e400 is refused as out of range.
  const Case cases[] = {
      {"0", 0.0},
      {"-0.5e-3", -0.5e-3},
      {"1E2", 100.0},
      {"0.1", 0.1},
      {"1.5e+3", 1500.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"-1.7976931348623157e308", -1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const JsonValue value = parseOk(c.text);
    ASSERT_EQ(value.kind(), JsonValue::kNumber);
    // Exact equality is intended: correct rounding must give the same double as the compiler gives
    // for the literal, with no tolerance.
    EXPECT_EQ(std::get<double>(value.data), c.value);
  }
  // Zero and negative zero compare equal, so the sign bit has to be tested separately.
  const JsonValue negativeZero = parseOk("-0");
  EXPECT_TRUE(std::signbit(std::get<double>(negativeZero.data)));
}

TEST(JsonReader, ResolvesEscapesAndKeepsValidUtf8) {
  struct Case {
    const char* name;
    std::string text;
    std::string value;
  };
  // Doubled backslashes put an escape into the JSON text, while single ones put raw bytes there.
  // The surrogate pair gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, whose UTF-8 form is the
  // same four bytes as in the row above it. The zero code point must give a string of length 1,
  // not an empty one.
  const Case cases[] = {
      {"two-byte sequence", "\"\xC3\xA9\"", "\xC3\xA9"},
      {"four-byte sequence", "\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
      {"surrogate pair", "\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
      {"zero code point", "\"\\u0000\"", std::string(1, '\0')},
      {"two-byte escape", "\"\\u00e9\"", "\xC3\xA9"},
      {"three-byte escape", "\"\\u20AC\"", "\xE2\x82\xAC"},
      {"short escapes", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"DEL is not a control character", "\"\x7F\"", "\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JsonValue value = parseOk(c.text);
    ASSERT_EQ(value.kind(), JsonValue::kString);
    EXPECT_EQ(std::get<std::string>(value.data), c.value);
  }
}

TEST(JsonReader, ObjectMembersAreOrderedByBytes) {
  // Members are written in the order b, é, a, B, which differs from the expected order, so a
  // container that kept insertion order would fail.
  const JsonValue value = parseOk("{\"b\":1,\"\xC3\xA9\":2,\"a\":3,\"B\":4}");
  ASSERT_EQ(value.kind(), JsonValue::kObject);
  // Joining the keys checks their order and their number in one comparison. "B" comes first
  // because 0x42 is below 0x61, the byte of "a".
  std::string order;
  for (const auto& [key, member] : std::get<JsonValue::Object>(value.data))
    order += key + ",";
  // 0xC3 sorts after every ASCII byte when bytes compare unsigned.
  EXPECT_EQ(order, "B,a,b,\xC3\xA9,");
}

// std::get throws when the value holds another type, so these lines check the type as well as the
// content. The blank inside the brackets must not be taken for the start of an element.
TEST(JsonReader, LiteralsAndEmptyContainers) {
  EXPECT_EQ(parseOk("null").kind(), JsonValue::kNull);
  EXPECT_FALSE(std::get<bool>(parseOk("false").data));
  EXPECT_TRUE(std::get<JsonValue::Array>(parseOk("[ ]").data).empty());
  EXPECT_TRUE(std::get<JsonValue::Object>(parseOk("{ }").data).empty());
}

TEST(JsonReader, FailedParseLeavesTheOutputAlone) {
  // The text ends after two elements have been read, so the failure comes when part of an array
  // already exists.
  JsonReader reader{"[1,2,", 100, 8, 100, 0, 0};
  JsonValue value(std::string("before"));
  // Leaving out the error pointer is allowed; the return value alone reports the failure.
  EXPECT_FALSE(reader.parse(value));
  EXPECT_EQ(std::get<std::string>(value.data), "before");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The kept member is the top-level object's, found by its unescaped key, and its value's bytes
// are exactly as written, blanks around it left out.
TEST(JsonReader, KeepsOneTopLevelMemberAsWritten) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the kept text saves digits that
  // the parsed number loses. In the second row the nested "id" must be passed over and the escaped
  // key must match once unescaped. An "id" that sits only in a nested object, or under a top-level
  // array, gives an empty view.
  const struct {
    std::string_view text;
    std::string_view kept;
  } cases[] = {
      {R"({"id":9007199254740993})", "9007199254740993"},
      {R"({ "a":{"id":1}, "\u0069d" : 1.50E+3 })", "1.50E+3"},
      {R"({"id":{"x":[1, 2]},"b":2})", R"({"x":[1, 2]})"},
      {R"({"a":{"id":1}})", ""},
      {R"([{"id":1}])", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    JsonReader reader{c.text, 1024, 8, 100, 0, 0};
    JsonValue value;
    // The starting text makes the two outcomes differ: a successful parse without the member
    // overwrites it with an empty view.
    std::string_view kept = "untouched";
    ASSERT_TRUE(reader.parseKeepingMember(value, "id", &kept));
    EXPECT_EQ(kept, c.kept);
  }
  // The member is complete before the trailing comma makes the parse fail, so this shows that the
  // kept view is not handed out early.
  JsonReader reader{R"({"id":1,})", 1024, 8, 100, 0, 0};
  JsonValue value;
  std::string_view kept = "untouched";
  EXPECT_FALSE(reader.parseKeepingMember(value, "id", &kept));
  EXPECT_EQ(kept, "untouched");
}

}  // namespace
}  // namespace kv
