// Member lookup of JSON objects.
#include "core/json/json_value.h"

namespace kv {

// Accepting null and returning null on a miss lets lookups be chained through nested objects with
// one check at the end.
const JsonValue* JsonValue::find(const JsonValue* value, std::string_view key) {
  if (value == nullptr) return nullptr;
  const Object* members = std::get_if<Object>(&value->data);
  if (members == nullptr) return nullptr;
  const auto it = members->find(key);
  return it == members->end() ? nullptr : &it->second;
}

}  // namespace kv
