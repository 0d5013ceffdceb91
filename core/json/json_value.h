// Value tree produced by the bounded JSON reader: null, boolean, finite number, UTF-8 string,
// array, or object with unique keys ordered byte-wise.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv {

class JsonValue {
 public:
  // The kind index equals the index of the alternative in `data`.
  enum Kind : std::size_t { kNull = 0, kBoolean, kNumber, kString, kArray, kObject };

  using Array = std::vector<JsonValue>;
  // std::less<> compares std::string byte-wise (as unsigned char) and allows lookup by view.
  using Object = std::map<std::string, JsonValue, std::less<>>;
  using Data = std::variant<std::nullptr_t, bool, double, std::string, Array, Object>;

  JsonValue() = default;
  explicit JsonValue(bool flag) : data(flag) {}
  explicit JsonValue(double number) : data(number) {}
  explicit JsonValue(std::string text) : data(std::move(text)) {}
  explicit JsonValue(Array elements) : data(std::move(elements)) {}
  explicit JsonValue(Object members) : data(std::move(members)) {}
  // A string literal would otherwise convert to bool and quietly make a boolean.
  JsonValue(const char*) = delete;

  Kind kind() const { return static_cast<Kind>(data.index()); }

  // The member with exactly this key (byte-wise, case-sensitive), or null when `value` is
  // null, is not an object, or has no such member.
  static const JsonValue* find(const JsonValue* value, std::string_view key);

  Data data;
};

}  // namespace kv
