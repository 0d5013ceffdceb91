// What must hold for any command index file and any sequence of typed lines; shared by the
// fuzz targets and the replay of their corpus in the normal test run.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "commands/runtime/command_index.h"
#include "commands/runtime/command_line_text.h"
#include "commands/runtime/command_runtime.h"
#include "core/document/document.h"

namespace kv::test {

// Empty when the rows of the file text keep the reader's promises, else the broken promise.
inline std::string checkCommandIndexText(std::string_view text) {
  std::unordered_set<std::string> names;
  for (const CommandIndexEntry& entry : CommandIndex::parseText(text)) {
    if (entry.name.empty()) return "empty name";
    if (toUpperAscii(entry.name) != entry.name) return "name not upper-case: " + entry.name;
    if (!names.insert(entry.name).second) return "repeated name: " + entry.name;
    for (const std::string& alias : entry.aliases) {
      if (alias.empty() || toUpperAscii(alias) != alias) return "bad alias of " + entry.name;
      if (alias.find('|') != std::string::npos) return "unsplit alias of " + entry.name;
    }
  }
  return {};
}

// Runs each line of the text through a fresh runtime; empty when every reply and the runtime
// state after it are consistent.
inline std::string checkTypedLines(std::string_view text) {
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

}  // namespace kv::test
