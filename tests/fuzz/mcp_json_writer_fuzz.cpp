// libFuzzer target for the MCP JSON writer: every tree the reader accepts is written as text
// that reads back to the same tree, and writing that tree again gives the same bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/json_reader.h"
#include "core/json/json_value.h"
#include "mcp/json_writer.h"

namespace {

constexpr std::uint64_t kDepthLimit = 64;
constexpr std::uint64_t kNodeLimit = 200000;

bool parse(std::string_view text, kv::JsonValue& value) {
  kv::JsonReader reader{text, text.size(), kDepthLimit, kNodeLimit, 0, 0};
  return reader.parse(value);
}

bool same(const kv::JsonValue& a, const kv::JsonValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case kv::JsonValue::kNumber:
      return std::bit_cast<std::uint64_t>(std::get<double>(a.data)) ==
             std::bit_cast<std::uint64_t>(std::get<double>(b.data));
    case kv::JsonValue::kArray: {
      const auto& left = std::get<kv::JsonValue::Array>(a.data);
      const auto& right = std::get<kv::JsonValue::Array>(b.data);
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!same(left[i], right[i])) return false;
      }
      return true;
    }
    case kv::JsonValue::kObject: {
      const auto& left = std::get<kv::JsonValue::Object>(a.data);
      const auto& right = std::get<kv::JsonValue::Object>(b.data);
      if (left.size() != right.size()) return false;
      auto other = right.begin();
      for (const auto& [key, member] : left) {
        if (key != other->first || !same(member, other->second)) return false;
        ++other;
      }
      return true;
    }
    case kv::JsonValue::kString:
      return std::get<std::string>(a.data) == std::get<std::string>(b.data);
    case kv::JsonValue::kBoolean:
      return std::get<bool>(a.data) == std::get<bool>(b.data);
    case kv::JsonValue::kNull:
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kv::JsonValue tree;
  if (!parse(input, tree)) return 0;
  std::string text;
  kv::writeJsonValue(tree, text);
  kv::JsonValue read;
  if (!parse(text, read) || !same(tree, read)) std::abort();
  std::string again;
  kv::writeJsonValue(read, again);
  if (again != text) std::abort();
  return 0;
}
