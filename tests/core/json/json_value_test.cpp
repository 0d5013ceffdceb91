// Member lookup in JSON objects.
#include "core/json/json_value.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Checks that member lookup needs the whole key in the same case, and that a value which is not an
// object, or a null pointer, gives a null result.
TEST(JsonValue, FindMatchesKeysExactly) {
  JsonValue::Object members;
  members.emplace("Name", JsonValue(1.0));
  const JsonValue object(std::move(members));
  const JsonValue array(JsonValue::Array{JsonValue(1.0)});
  // Fatal, since the next line dereferences the same lookup.
  ASSERT_NE(JsonValue::find(&object, "Name"), nullptr);
  EXPECT_EQ(std::get<double>(JsonValue::find(&object, "Name")->data), 1.0);
  EXPECT_EQ(JsonValue::find(&object, "name"), nullptr);
  EXPECT_EQ(JsonValue::find(&object, "Nam"), nullptr);
  EXPECT_EQ(JsonValue::find(&array, "Name"), nullptr);
  EXPECT_EQ(JsonValue::find(nullptr, "Name"), nullptr);
}

}  // namespace
}  // namespace kv
