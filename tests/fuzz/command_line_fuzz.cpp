// libFuzzer target for typed command lines: each line of an input goes through one runtime,
// whose replies and state must stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/runtime/command_index.h"
#include "commands/runtime/command_line_text.h"
#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace {

using namespace kv;

// Runs each line of the text through a fresh runtime; empty when every reply and the runtime
// state after it are consistent.
std::string checkTypedLines(std::string_view text) {
  Document document;
  CommandRuntime runtime(document);
  std::size_t lines = 0;
  while (!text.empty() && lines++ < 64) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    const CommandReply reply = runtime.execute(line);
    if (reply.kind < 0 || reply.kind > kReplyListOverlay) return "reply kind out of range";
    if (reply.kind != kReplyNothing && !reply.ok) return "failed host request";
    if (runtime.commandActive == 0 &&
        (!runtime.activeName.empty() || runtime.prompt != kIdlePrompt)) {
      return "idle runtime with a command";
    }
    if (runtime.commandActive != 0 && runtime.activeName.empty()) return "unnamed command";
    for (const CommandSuggestion& suggestion : CommandIndex::suggest(line, 5)) {
      if (suggestion.score == kNoCommandMatch) return "suggested a non-match";
    }
    const std::string expanded = expandCommandAlias(line);
    if (expanded.empty() != line.empty()) return "alias expansion lost the line";
    CommandIndex::complete(line);
    CommandIndex::runtimeName(line);
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!checkTypedLines(text).empty()) std::abort();
  return 0;
}
