// Scoring and ordering of the command browser's rows.
#include "render/chrome/panels/command_browser_ranking.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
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

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Where the query first occurs in the text with the text's a-z upper-cased, the query as it is;
// no copy of the text is made, as every entry is scored on every painted frame. Candidates are
// found with memchr for the first byte in either case.
std::size_t findInUpperCased(std::string_view text, std::string_view query) {
  if (query.empty() || query.size() > text.size()) return std::string_view::npos;
  const char first = query.front();
  // An upper-cased text holds no a-z, so a query with one never matches.
  if (first >= 'a' && first <= 'z') return std::string_view::npos;
  const bool letter = first >= 'A' && first <= 'Z';
  const char lowerFirst = letter ? static_cast<char>(first - 'A' + 'a') : first;
  const std::size_t lastStart = text.size() - query.size();
  std::size_t from = 0;
  while (from <= lastStart) {
    const char* base = text.data() + from;
    const std::size_t span = lastStart - from + 1;
    const auto* upper = static_cast<const char*>(std::memchr(base, first, span));
    const auto* lower =
        letter ? static_cast<const char*>(std::memchr(base, lowerFirst, span)) : nullptr;
    const char* hit = !upper ? lower : !lower ? upper : std::min(upper, lower);
    if (!hit) return std::string_view::npos;
    const std::size_t at = static_cast<std::size_t>(hit - text.data());
    std::size_t matched = 1;
    while (matched < query.size() && upperAscii(text[at + matched]) == query[matched])
      ++matched;
    if (matched == query.size()) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// More than kMaxNearMissDistance positions of `from` hold a byte that `in` lacks.
bool tooManyUnsharedBytes(std::string_view from, std::string_view in) {
  std::bitset<256> present;
  for (const char c : in)
    present.set(static_cast<unsigned char>(c));
  int missing = 0;
  for (const char c : from)
    if (!present.test(static_cast<unsigned char>(c)) && ++missing > kMaxNearMissDistance)
      return true;
  return false;
}

// The edit distance of a and b when it is at most kMaxNearMissDistance, else a larger value.
// Most entries are far from the query, so a row whose every cell is already beyond the limit
// ends the count early.
int boundedEditDistance(std::string_view a, std::string_view b) {
  constexpr int kBeyond = kMaxNearMissDistance + 1;
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > static_cast<std::size_t>(kMaxNearMissDistance)) return kBeyond;
  // Each position of one string whose byte occurs nowhere in the other needs an edit of its own.
  if (tooManyUnsharedBytes(a, b) || tooManyUnsharedBytes(b, a)) return kBeyond;
  if (b.size() >= 64) return CommandIndex::matchScore(a, b);
  std::array<int, 64> previous{};
  std::array<int, 64> current{};
  for (std::size_t j = 0; j <= b.size(); ++j)
    previous[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int>(i);
    int rowMinimum = current[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min(std::min(previous[j], current[j - 1]) + 1, substitution);
      rowMinimum = std::min(rowMinimum, current[j]);
    }
    if (rowMinimum > kMaxNearMissDistance) return kBeyond;
    std::swap(previous, current);
  }
  return previous[b.size()];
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
  if (const std::size_t at = findInUpperCased(entry.label, query); at != std::string_view::npos)
    return kInLabelBase + static_cast<std::int32_t>(at);
  if (const std::size_t at = findInUpperCased(entry.description, query);
      at != std::string_view::npos)
    return kInDescriptionBase + static_cast<std::int32_t>(at);
  const std::string_view head = name.substr(0, std::min(name.size(), query.size() + 2));
  const int distance = boundedEditDistance(query, head);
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
  // std::string's ordering is byte-wise, a shorter name before a longer one it begins. The
  // index comes sorted by name, so an empty query usually needs no sort at all.
  const auto before = [&](const auto& a, const auto& b) {
    if (!query.empty() && a.first != b.first) return a.first < b.first;
    return a.second->name < b.second->name;
  };
  if (!std::is_sorted(scored.begin(), scored.end(), before))
    std::stable_sort(scored.begin(), scored.end(), before);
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
