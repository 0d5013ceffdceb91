// libFuzzer target for the MCP JSON writer: every tree the reader accepts is written as text
// that reads back to the same tree, and writing that tree again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json/json_reader.h"
#include "core/json/json_value.h"
#include "mcp/json_writer.h"
#include "tests/mcp/json_tree_samples.h"

namespace {

constexpr std::uint64_t kDepthLimit = 64;
constexpr std::uint64_t kNodeLimit = 200000;

bool parse(std::string_view text, kv::JsonValue& value) {
  kv::JsonReader reader{text, text.size(), kDepthLimit, kNodeLimit, 0, 0};
  return reader.parse(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  kv::JsonValue tree;
  if (!parse(input, tree)) return 0;
  std::string text;
  kv::writeJsonValue(tree, text);
  kv::JsonValue read;
  if (!parse(text, read) || !kv::test::sameJsonTree(tree, read)) std::abort();
  std::string again;
  kv::writeJsonValue(read, again);
  if (again != text) std::abort();
  return 0;
}
