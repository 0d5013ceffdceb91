// Compact, canonical JSON text of a value tree: the one line every MCP reply is, byte for byte.
// Object members come out in ascending byte order of their keys, numbers in 17 significant
// digits whatever the locale, and non-finite numbers as null.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/json_value.h"

namespace kv {

// Appends the text of value to output; never fails and writes no line end.
void writeJsonValue(const JsonValue& value, std::string& output);

// Appends one number: null when not finite, "-0" for negative zero, else the general form with
// 17 significant digits and trailing fraction zeros removed.
void writeJsonNumber(double number, std::string& output);

// The quoted string literal of the bytes. Control bytes are escaped (the short forms for
// backspace, tab, line feed, form feed and carriage return, \u00XX for the rest), quote and
// backslash take a backslash; every other byte, 0x7F and UTF-8 sequences included, is kept.
std::string jsonQuote(std::string_view bytes);
void appendJsonQuoted(std::string_view bytes, std::string& output);

using JsonMember = std::pair<std::string, JsonValue>;

// A new object; of two pairs with one key the first one stays.
JsonValue makeJsonObject(std::initializer_list<JsonMember> members);
JsonValue makeJsonArray(std::initializer_list<JsonValue> elements);
// Inserts the member only when the object (which must be one) has no member of that key.
void addJsonMember(JsonValue& object, std::string key, JsonValue value);

}  // namespace kv
