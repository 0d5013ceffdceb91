// Scoring and ordering of the command browser's rows.
#include "render/chrome/panels/command_browser_ranking.h"

#include <algorithm>
#include <utility>

namespace kv::ui {

namespace {

// Only the first rule that applies counts, so each band starts above the one before.
constexpr std::int32_t kExactName = -100;
constexpr std::int32_t kExactAlias = -90;
constexpr std::int32_t kAliasPrefixBase = 25;
constexpr std::int32_t kInNameBase = 70;
constexpr std::int32_t kInLabelBase = 110;
constexpr std::int32_t kInDescriptionBase = 150;
constexpr std::int32_t kNearMissBase = 300;
constexpr int kMaxNearMissDistance = 2;

std::int32_t length(std::string_view text) {
  return static_cast<std::int32_t>(text.size());
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

}  // namespace

std::int32_t commandBrowserScore(const CommandIndexEntry& entry, std::string_view query) {
  if (query.empty()) return 0;
  const std::string_view name = entry.name;
  if (name == query) return kExactName;
  if (name.starts_with(query)) return length(name) - length(query);
  // The first alias that equals or begins with the query decides, even when a later one would
  // equal it.
  for (const std::string& alias : entry.aliases) {
    if (alias == query) return kExactAlias;
    if (std::string_view(alias).starts_with(query))
      return kAliasPrefixBase + length(alias) - length(query);
  }
  if (const std::size_t at = name.find(query); at != std::string_view::npos)
    return kInNameBase + 3 * static_cast<std::int32_t>(at);
  if (const std::size_t at = upperAscii(entry.label).find(query); at != std::string::npos)
    return kInLabelBase + static_cast<std::int32_t>(at);
  if (const std::size_t at = upperAscii(entry.description).find(query); at != std::string::npos)
    return kInDescriptionBase + static_cast<std::int32_t>(at);
  const std::string_view head = name.substr(0, std::min(name.size(), query.size() + 2));
  const int distance = CommandIndex::matchScore(query, head);
  if (distance <= kMaxNearMissDistance) return kNearMissBase + length(name) + 20 * distance;
  return kNoCommandMatch;
}

std::vector<std::reference_wrapper<const CommandIndexEntry>> rankCommandBrowserEntries(
    const std::vector<CommandIndexEntry>& entries, std::string_view query) {
  std::vector<std::pair<std::int32_t, const CommandIndexEntry*>> scored;
  for (const CommandIndexEntry& entry : entries) {
    const std::int32_t score = commandBrowserScore(entry, query);
    if (score != kNoCommandMatch) scored.emplace_back(score, &entry);
  }
  // std::string's ordering is byte-wise, a shorter name before a longer one it begins.
  std::stable_sort(scored.begin(), scored.end(), [&](const auto& a, const auto& b) {
    if (!query.empty() && a.first != b.first) return a.first < b.first;
    return a.second->name < b.second->name;
  });
  std::vector<std::reference_wrapper<const CommandIndexEntry>> ranked;
  ranked.reserve(scored.size());
  for (const auto& [score, entry] : scored)
    ranked.emplace_back(*entry);
  return ranked;
}

std::vector<std::reference_wrapper<const CommandIndexEntry>> rankCommandBrowserEntries(
    std::string query) {
  return rankCommandBrowserEntries(CommandIndex::instance(), CommandIndex::normalizeName(query));
}

}  // namespace kv::ui
