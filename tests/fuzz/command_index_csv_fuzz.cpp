// libFuzzer target for the command index file reader: the rows of any text keep the reader's
// promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "commands/runtime/command_index.h"
#include "commands/runtime/command_line_text.h"
#include "core/text/ascii_upper.h"

namespace {

using namespace kv;

// Empty when the rows of the file text keep the reader's promises, else the broken promise.
std::string checkCommandIndexText(std::string_view text) {
  std::unordered_set<std::string> names;
  for (const CommandIndexEntry& entry : CommandIndex::parseText(text)) {
    if (entry.name.empty()) return "empty name";
    if (asciiUpperCopy(entry.name) != entry.name) return "name not upper-case: " + entry.name;
    if (!names.insert(entry.name).second) return "repeated name: " + entry.name;
    for (const std::string& alias : entry.aliases) {
      if (alias.empty() || asciiUpperCopy(alias) != alias) return "bad alias of " + entry.name;
      if (alias.find('|') != std::string::npos) return "unsplit alias of " + entry.name;
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!checkCommandIndexText(text).empty()) std::abort();
  return 0;
}
