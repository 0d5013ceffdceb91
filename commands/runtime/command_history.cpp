/*
 * Stores submitted command words and steps through them for the command line. push lets a word in
 * after accepts has found its command in the sorted CommandIndex. The first previous call of a
 * walk saves the unfinished text, later calls move the position, and next hands that text back
 * after the newest entry. Every push ends the walk, even when the word is not stored.
 */
#include "commands/runtime/command_history.h"

#include <algorithm>

#include "commands/runtime/command_index.h"
#include "commands/runtime/command_line_text.h"
#include "core/text/ascii_upper.h"

namespace kv::ui {
namespace {

bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

bool CommandHistory::accepts(std::string_view text) {
  if (text.empty() || text.size() > kCommandHistoryWordBytes) return false;
  if (!std::all_of(text.begin(), text.end(), isWordByte)) return false;
  const std::string name = resolveCommandAlias(text);
  const std::vector<CommandIndexEntry>& index = CommandIndex::instance();
  // The binary search relies on the index being sorted by name.
  const auto it = std::lower_bound(
      index.begin(), index.end(), name,
      [](const CommandIndexEntry& entry, const std::string& key) { return entry.name < key; });
  return it != index.end() && it->name == name;
}

void CommandHistory::push(std::string_view text) {
  reset();
  if (!accepts(text)) return;
  std::string word = asciiUpperCopy(text);
  if (!entries.empty() && entries.back() == word) return;
  entries.push_back(std::move(word));
  // Each push adds at most one word, so removing the single oldest one is enough to keep the
  // limit.
  if (entries.size() > kCommandHistoryLimit) entries.erase(entries.begin());
}

std::optional<std::string> CommandHistory::previous(std::string_view current) {
  if (entries.empty()) return std::nullopt;
  if (!walking) {
    draft = current;
    // The position starts one past the newest entry, so the decrement below lands on the newest.
    position = entries.size();
    walking = true;
  }
  if (position > 0) --position;
  return entries[position];
}

std::optional<std::string> CommandHistory::next() {
  if (!walking) return std::nullopt;
  ++position;
  if (position < entries.size()) return entries[position];
  // The draft is moved out first because reset clears it.
  std::string text = std::move(draft);
  reset();
  return text;
}

void CommandHistory::reset() {
  walking = false;
  position = 0;
  draft.clear();
}

}  // namespace kv::ui
