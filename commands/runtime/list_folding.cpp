/*
 * Shortens list text by giving each line a content key and merging lines that agree in key,
 * parent, section and indentation. The key comes from the definition marker if there is one,
 * otherwise from the instance form, and an empty key keeps a line out of the groups. Folding takes
 * two passes: the first follows the nesting by leading blanks and counts the groups, the second
 * writes the lines. They cannot be joined, because the count shown on a group's first line is
 * known only once the whole list has been read.
 */
#include "commands/runtime/list_folding.h"

#include <optional>
#include <unordered_map>
#include <utility>

namespace kv {
namespace {

constexpr std::string_view kDefinitionMarker = "DEF #";
constexpr std::string_view kInsertMarker = "INSERT @";
constexpr std::string_view kHandleMarker = " handle=";
constexpr std::string_view kInstanceDefMarker = "  [def ";
constexpr std::string_view kMirroredMarker = "[MIRRORED]";

bool containsText(std::string_view line, std::string_view marker) {
  return line.find(marker) != std::string_view::npos;
}

// Position of the first byte that is not a blank (0x20); nothing for an empty or all-blank line.
std::optional<std::size_t> indentationOf(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  return first;
}

// Skips the number after the marker and stops before the handle, so inserts that differ only in
// those two compare equal: "DEF #12 Door handle=3F" gives "DEF:Door". Without a handle the name
// runs to the end of the line.
std::string definitionKey(std::string_view line, std::size_t marker) {
  const std::string_view kind =
      line.size() >= kInsertMarker.size() && containsText(line, kInsertMarker) ? "INSERT:" : "DEF:";
  const std::size_t blank = line.find(' ', marker + kDefinitionMarker.size());
  if (blank == std::string_view::npos) return {};
  const std::size_t start = line.find_first_not_of(' ', blank);
  if (start == std::string_view::npos) return {};
  std::size_t end = line.size();
  if (line.size() - start >= kHandleMarker.size()) {
    const std::size_t handle = line.find(kHandleMarker, start);
    if (handle != std::string_view::npos) end = handle;
  }
  if (end == start) return {};
  std::string key(kind);
  key += line.substr(start, end - start);
  return key;
}

// The first double blank after the hash ends the id and starts the name. For "  #7  Door  [def 3]"
// the hash is at 2, the gap at 4 and the def marker at 10, giving "INSTANCE:2:Door".
std::string instanceKey(std::string_view line) {
  const std::size_t hash = line.find('#');
  if (hash == std::string_view::npos || line.size() < 7) return {};
  const std::size_t def = line.find(kInstanceDefMarker, hash);
  const std::size_t gap = line.find("  ", hash);
  // With no name in between, both searches stop at the same position; leaving here keeps the
  // unsigned length below from wrapping round.
  if (def == std::string_view::npos || gap == std::string_view::npos || gap + 2 >= def) return {};
  std::string key = "INSTANCE:" + std::to_string(hash) + ":";
  key += line.substr(gap + 2, def - gap - 2);
  if (line.size() >= kMirroredMarker.size() && containsText(line, kMirroredMarker))
    key += ":MIRRORED";
  return key;
}

}  // namespace

std::string listLineKey(std::string_view line) {
  if (line.size() >= kDefinitionMarker.size()) {
    const std::size_t marker = line.find(kDefinitionMarker);
    if (marker != std::string_view::npos) return definitionKey(line, marker);
  }
  return instanceKey(line);
}

std::vector<std::string> collapseSimilarListLines(const std::vector<std::string>& lines) {
  struct Parent {
    std::size_t indentation;
    std::size_t line;
  };
  std::vector<Parent> parents;
  std::string section;
  // Per line the index of its group in groupCounts, or npos.
  std::vector<std::size_t> groupOf(lines.size(), std::string::npos);
  std::unordered_map<std::string, std::size_t> groupIndex;
  std::vector<std::size_t> groupCounts;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::size_t> p = indentationOf(lines[i]);
    if (!p) {
      // A blank line ends the nesting but not the section.
      parents.clear();
      continue;
    }
    std::string key = listLineKey(lines[i]);
    // An unindented line without a key acts as a heading, and its text becomes part of the group
    // name of the lines after it.
    if (*p == 0 && key.empty()) {
      section = lines[i];
      parents.clear();
      continue;
    }
    // Dropping lines of equal or deeper indentation leaves the nearest shallower line on top, so
    // siblings see the same parent.
    while (!parents.empty() && parents.back().indentation >= *p)
      parents.pop_back();
    if (!key.empty() && i + 1 < lines.size()) {
      const std::optional<std::size_t> next = indentationOf(lines[i + 1]);
      // A line followed by a deeper one stays visible, since hiding it would leave its children
      // under the wrong line. It is still pushed as a parent below.
      if (next && *next > *p) key.clear();
    }
    if (!key.empty()) {
      // The parent is named by its line index, not its text, so equal names under two different
      // parents stay apart.
      std::string group =
          section + ":" +
          (parents.empty() ? std::string("root") : std::to_string(parents.back().line)) + ":" +
          std::to_string(*p) + ":" + key;
      const auto [entry, added] = groupIndex.try_emplace(std::move(group), groupCounts.size());
      if (added) groupCounts.push_back(0);
      ++groupCounts[entry->second];
      groupOf[i] = entry->second;
    }
    parents.push_back({*p, i});
  }

  std::vector<std::string> folded;
  folded.reserve(lines.size());
  std::vector<bool> emitted(groupCounts.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t group = groupOf[i];
    // Groups of one pass unchanged. Of four equal siblings the first is written with "+3" and the
    // other three are skipped.
    if (group == std::string::npos || groupCounts[group] < 2) {
      folded.push_back(lines[i]);
      continue;
    }
    if (emitted[group]) continue;
    emitted[group] = true;
    folded.push_back(lines[i] + "  [+" + std::to_string(groupCounts[group] - 1) +
                     " similar names hidden]");
  }
  return folded;
}

}  // namespace kv
