/*
 * Splits a typed line into tokens, swaps an alias for its command and splits typed name lists,
 * holding no state between calls. Both alias functions upper-case the word and search the same
 * table, so they agree on what counts as an alias. They differ on a miss: one gives back the
 * upper-cased word, the other the line exactly as typed.
 */
#include "commands/runtime/command_line_text.h"

#include "commands/runtime/command_tables.h"
#include "core/text/ascii_upper.h"

namespace kv {
namespace {

bool isLineSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The target of the alias row that equals the upper-case word, or the word itself.
std::string_view aliasTarget(std::string_view upperWord) {
  for (const CommandAlias& row : commandAliasTable()) {
    if (row.alias == upperWord) return row.command;
  }
  // The view returned here points into the caller's own string, so callers keep the upper-cased
  // copy in a named local until they are done with the result.
  return upperWord;
}

}  // namespace

std::vector<std::string> tokenizeCommandLine(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      // A quote only flips the mode and does not end the token: ab"c d"e becomes the single token
      // abc de, and "" alone adds nothing.
      quoted = !quoted;
    } else if (quoted || (c != ' ' && c != '\t')) {
      current.push_back(c);
    } else if (!current.empty()) {
      tokens.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

std::string resolveCommandAlias(std::string_view word) {
  const std::string upper = asciiUpperCopy(std::string(word));
  return std::string(aliasTarget(upper));
}

std::string expandCommandAlias(std::string_view line) {
  std::size_t begin = 0;
  while (begin < line.size() && isLineSeparator(line[begin]))
    ++begin;
  if (begin == line.size()) return std::string(line);
  std::size_t end = begin;
  while (end < line.size() && !isLineSeparator(line[end]))
    ++end;
  const std::string word = asciiUpperCopy(std::string(line.substr(begin, end - begin)));
  const std::string_view target = aliasTarget(word);
  if (target == word) return std::string(line);
  std::string expanded(line.substr(0, begin));
  expanded.append(target);
  expanded.append(line.substr(end));
  return expanded;
}

std::vector<std::string> splitNameList(std::string_view text) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  // The bound includes size() so that text ending in a separator gives one last empty piece, which
  // is dropped; begin then becomes size() + 1 and the loop ends.
  while (begin <= text.size()) {
    std::size_t end = text.find_first_of(",;|", begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(begin, end - begin);
    const std::size_t first = piece.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      const std::size_t last = piece.find_last_not_of(" \t");
      names.emplace_back(piece.substr(first, last - first + 1));
    }
    begin = end + 1;
  }
  return names;
}

}  // namespace kv
