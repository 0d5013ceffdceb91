// libFuzzer target for the bounded JSON reader: any input must end in a parsed tree that
// agrees with the reader's own count, or in one fault inside the input; a top-level member kept
// as written is a piece of the input that reads back alone as a value of the member's kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json/json_reader.h"
#include "core/json/json_value.h"

namespace {

// Walks the tree and checks what the reader promises of it.
std::uint64_t countValues(const kv::JsonValue& value, std::uint64_t depth,
                          std::uint64_t depthLimit) {
  if (depth > depthLimit) std::abort();
  std::uint64_t count = 1;
  switch (value.kind()) {
    case kv::JsonValue::kNumber:
      if (!(std::get<double>(value.data) - std::get<double>(value.data) == 0.0)) std::abort();
      break;
    case kv::JsonValue::kArray:
      for (const kv::JsonValue& element : std::get<kv::JsonValue::Array>(value.data)) {
        count += countValues(element, depth + 1, depthLimit);
      }
      break;
    case kv::JsonValue::kObject:
      for (const auto& [key, member] : std::get<kv::JsonValue::Object>(value.data)) {
        count += countValues(member, depth + 1, depthLimit);
      }
      break;
    default:
      break;
  }
  return count;
}

bool parseWith(std::string_view text, std::uint64_t depthLimit, std::uint64_t nodeLimit) {
  kv::JsonReader reader{text, 1u << 20, depthLimit, nodeLimit, 0, 0};
  kv::JsonValue value;
  std::string error;
  if (reader.parse(value, &error)) {
    if (countValues(value, 0, depthLimit) != reader.nodeCount) std::abort();
    if (reader.nodeCount > nodeLimit) std::abort();
    return true;
  }
  if (reader.position > text.size()) std::abort();
  if (error.find(" at byte ") == std::string::npos) std::abort();
  return false;
}

// The "id" member kept as written: present exactly when the top level has one, and a value of
// its own.
void checkKeptMember(std::string_view text) {
  kv::JsonReader reader{text, 1u << 20, 64, 200000, 0, 0};
  kv::JsonValue value;
  std::string_view kept;
  if (!reader.parseKeepingMember(value, "id", &kept)) return;
  const kv::JsonValue* id = kv::JsonValue::find(&value, "id");
  if ((id == nullptr) != kept.empty()) std::abort();
  if (id == nullptr) return;
  if (kept.data() < text.data() || kept.data() + kept.size() > text.data() + text.size())
    std::abort();
  kv::JsonReader alone{kept, 1u << 20, 64, 200000, 0, 0};
  kv::JsonValue reread;
  if (!alone.parse(reread) || reread.kind() != id->kind()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool tight = parseWith(text, 3, 24);
  const bool roomy = parseWith(text, 64, 200000);
  // Tighter limits can only refuse more.
  if (tight && !roomy) std::abort();
  checkKeptMember(text);
  return 0;
}
