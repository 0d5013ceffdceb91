/*
 * Builds the sorted list of command entries once and answers lookups, suggestions and completion
 * from it. load takes the first candidate file that yields rows, drops names the program's own
 * tables lack and adds an entry for each name the file left out. A file can therefore change
 * aliases and descriptive texts, but neither add nor remove a command. The known names come
 * straight from the tables and not from the index, because building the index needs them.
 */
#include "commands/runtime/command_index.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "commands/runtime/command_line_text.h"
#include "commands/runtime/command_tables.h"
#include "core/text/ascii_upper.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/paths/executable_path.h"

namespace kv {
namespace {

constexpr std::string_view kIndexFileName = "command_index.csv";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kHeaderStart = "command,";

bool isNameSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool hasNameSeparator(std::string_view text) {
  return std::any_of(text.begin(), text.end(), isNameSeparator);
}

// A comma outside double quotes ends a field; a quote toggles quoting and is dropped, and two
// quotes inside a quoted run give one literal quote.
std::vector<std::string> splitCsvLine(std::string_view line) {
  // One empty field exists from the start, so the result is never empty and "a,,b" gives three
  // fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // As an example, the line "a ""b"", c",d gives two fields: a "b", c and then d. The doubled
      // quotes become literal ones and the comma between the outer quotes stays text. An unclosed
      // quote runs to the end of the line.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back().push_back('"');
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

std::vector<std::string> splitAliasList(std::string_view text) {
  std::vector<std::string> aliases;
  std::size_t start = 0;
  // The text "L||LN" gives L and LN: the empty piece between the bars is skipped, and after the
  // last piece start becomes 6, past the size of 5, which ends the loop. Blanks around a bar are
  // not trimmed.
  while (start <= text.size()) {
    std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    if (bar > start)
      aliases.push_back(asciiUpperCopy(std::string(text.substr(start, bar - start))));
    start = bar + 1;
  }
  return aliases;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// This must not read the index. instance() fills its static through load, which calls this
// function, so a lookup there would enter the same initialization again.
const std::vector<std::string>& knownCommandNames() {
  static const std::vector<std::string> names = CommandIndex::runtimeCommandNames();
  return names;
}

bool isKnownCommandName(std::string_view name) {
  const std::vector<std::string>& names = knownCommandNames();
  // The names are in first-seen order, not sorted, so a binary search would not work here.
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Has the same sorted order as instance(), which resolve needs for its binary searches and its
// prefix scan.
const std::vector<std::string>& indexNames() {
  static const std::vector<std::string> names = CommandIndex::names();
  return names;
}

void sortByName(std::vector<CommandIndexEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const CommandIndexEntry& a, const CommandIndexEntry& b) { return a.name < b.name; });
}

// The edit distance is at least the difference in length; the suggestion rules only use
// distances up to 2, so longer differences need no table.
bool mayBeWithinTwoEdits(std::string_view a, std::string_view b) {
  // The sizes are unsigned, so the smaller is always taken from the larger; a plain difference
  // could wrap around to a huge value.
  return (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) <= 2;
}

// The three alias rules of a suggestion, applied to one alias.
std::int32_t aliasScore(std::string_view alias, std::string_view query, std::int32_t score) {
  const auto m = static_cast<std::int32_t>(alias.size());
  const auto h = static_cast<std::int32_t>(query.size());
  if (alias == query) return std::min(score, -50);
  if (startsWith(alias, query)) return std::min(score, m - h + 40);
  if (!mayBeWithinTwoEdits(alias, query)) return score;
  const int distance = CommandIndex::matchScore(query, alias);
  if (distance <= 2) return std::min(score, m + 20 * distance + 180);
  return score;
}

// The built-in aliases of each command in table order, grouped once for the suggestion pass.
const std::unordered_map<std::string_view, std::vector<std::string_view>>& aliasesByCommand() {
  // The map holds views into the text of the alias table, so that text has to live as long as this
  // static.
  static const auto grouped = [] {
    std::unordered_map<std::string_view, std::vector<std::string_view>> byCommand;
    for (const CommandAlias& row : commandAliasTable())
      byCommand[row.command].push_back(row.alias);
    return byCommand;
  }();
  return grouped;
}

// A beginning ranks ahead of a match further inside, and a typo generally comes last. For the
// query LIN, LINE scores 4 - 3 = 1 and PLINE scores 100 + 4 + 5 - 3 = 106. For LNE, LINE is one
// edit away and scores 4 + 20 + 300 = 324.
std::int32_t nameScore(std::string_view name, std::string_view query) {
  const auto n = static_cast<std::int32_t>(name.size());
  const auto h = static_cast<std::int32_t>(query.size());
  if (startsWith(name, query)) return n - h;
  if (n >= h) {
    const std::size_t position = name.find(query);
    if (position != std::string_view::npos) {
      return 100 + 4 * static_cast<std::int32_t>(position) + n - h;
    }
  }
  // Comparing just the head lets a mistyped beginning find a long name. EXPRT is compared with
  // EXPORTD, the first 7 letters of EXPORTDWG; the distance is 2 and the score 9 + 40 + 300 = 349.
  // Against the whole name the distance would be 4 and the command would be missed.
  const std::string_view head = name.substr(0, std::min(query.size() + 2, name.size()));
  if (!mayBeWithinTwoEdits(head, query)) return kNoCommandMatch;
  const int distance = CommandIndex::matchScore(query, head);
  if (distance <= 2) return n + 20 * distance + 300;
  return kNoCommandMatch;
}

}  // namespace

const std::vector<CommandIndexEntry>& CommandIndex::instance() {
  static const std::vector<CommandIndexEntry> index = load(candidatePaths());
  return index;
}

std::vector<std::string> CommandIndex::names() {
  std::vector<std::string> result;
  for (const CommandIndexEntry& entry : instance())
    result.push_back(entry.name);
  return result;
}

std::string CommandIndex::normalizeName(std::string_view text) {
  const auto end = std::find_if(text.begin(), text.end(), isNameSeparator);
  return asciiUpperCopy(std::string(text.begin(), end));
}

// The steps run in a fixed order, so an exact name wins over an alias with the same spelling, and
// an alias wins over a prefix. A word containing a blank, tab or line break is refused rather than
// cut.
std::string CommandIndex::resolve(std::string_view word) {
  if (word.empty() || hasNameSeparator(word)) return {};
  const std::string name = normalizeName(word);
  const std::vector<std::string>& names = indexNames();
  if (std::binary_search(names.begin(), names.end(), name)) return name;
  std::string target = resolveCommandAlias(name);
  // A result that differs from the input means an alias was found; its target is returned without
  // a check against the index. The alias lists of the index entries are not consulted here, unlike
  // in suggest.
  if (target != name) return target;
  const std::string* match = nullptr;
  // Names with a common beginning are neighbours in sorted order, so the scan can stop at the
  // first that differs. A second hit makes the word ambiguous: with LAYERIMPORTREPLACE and
  // LAYERIMPORTRENAME both in the index, LAYERIMPORTRE resolves to nothing.
  for (auto it = std::lower_bound(names.begin(), names.end(), name);
       it != names.end() && startsWith(*it, name); ++it) {
    if (match) return {};
    match = &*it;
  }
  return match ? *match : std::string();
}

std::vector<CommandSuggestion> CommandIndex::suggest(std::string_view text, std::size_t limit) {
  const std::string query = normalizeName(text);
  if (query.empty()) return {};
  const std::string aliasTargetOfQuery = resolveCommandAlias(query);
  std::vector<CommandSuggestion> candidates;
  for (const CommandIndexEntry& entry : instance()) {
    std::int32_t score = nameScore(entry.name, query);
    // The command an alias stands for goes to the front even if its name looks nothing like the
    // query. The alias passes below can lower a score but do not get under -50, so this value
    // stays.
    if (aliasTargetOfQuery == entry.name && query != entry.name) score = -50;
    for (const std::string& alias : entry.aliases)
      score = aliasScore(alias, query, score);
    const auto builtInAliases = aliasesByCommand().find(entry.name);
    if (builtInAliases != aliasesByCommand().end()) {
      for (const std::string_view alias : builtInAliases->second) {
        score = aliasScore(alias, query, score);
      }
    }
    if (score != kNoCommandMatch) candidates.push_back({entry.name, score});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const CommandSuggestion& a, const CommandSuggestion& b) {
              // Names are unique in the index, so the tie-break by name gives equal scores one
              // fixed order.
              return a.score != b.score ? a.score < b.score : a.name < b.name;
            });
  if (candidates.size() > limit) candidates.resize(limit);
  return candidates;
}

// Takes the best suggestion of any kind, so the result may come from an alias or a corrected typo
// and need not begin with the typed text.
std::string CommandIndex::complete(std::string_view text) {
  const std::vector<CommandSuggestion> best = suggest(text, 1);
  return best.empty() ? std::string() : best.front().name;
}

// An alias stays as typed in the result, and an abbreviation is refused because prefixes are not
// tried here.
std::optional<std::string> CommandIndex::runtimeName(std::string_view word) {
  if (word.empty() || hasNameSeparator(word)) return std::nullopt;
  if (!isKnownCommandName(resolveCommandAlias(word))) return std::nullopt;
  return std::string(word) + " ";
}

std::vector<std::string> CommandIndex::runtimeCommandNames() {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const std::span<const std::string_view> table :
       {runtimeCommandTable(), ribbonCommandColumn(), windowCommandNames()}) {
    for (const std::string_view raw : table) {
      std::string name = asciiUpperCopy(std::string(raw));
      // Names that begin with '$' are left out. The insertion into seen comes last in the test, so
      // it runs just for names that could be kept.
      if (name.empty() || name.front() == '$' || !seen.insert(name).second) continue;
      names.push_back(std::move(name));
    }
  }
  return names;
}

int CommandIndex::matchScore(std::string_view a, std::string_view b) {
  // Two rolling rows; command words fit the rows on the stack, so scoring every index name at
  // each keystroke allocates nothing.
  constexpr std::size_t kStackRow = 64;
  std::array<int, 2 * kStackRow> stackRows;
  std::vector<int> heapRows;
  int* rows = stackRows.data();
  // A row needs one cell more than b has bytes, so b may have up to 63 bytes before the heap is
  // used.
  if (b.size() + 1 > kStackRow) {
    heapRows.resize(2 * (b.size() + 1));
    rows = heapRows.data();
  }
  int* previous = rows;
  int* current = rows + b.size() + 1;
  // The first row is the cost of building the first j bytes of b from nothing, which is j
  // insertions.
  for (std::size_t j = 0; j <= b.size(); ++j)
    previous[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The diagonal cell costs nothing extra when the two bytes match; the cell above stands for
      // a deletion and the one to the left for an insertion.
      const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  // The last swap put the finished row into previous. With an empty a no swap happened, and the
  // first row gives the length of b.
  return previous[b.size()];
}

std::vector<CommandIndexEntry> CommandIndex::builtIn() {
  std::vector<CommandIndexEntry> entries;
  // Gives every known name an entry, with the name itself as label and a general description, so
  // the index is complete without any file.
  for (const std::string& name : knownCommandNames()) {
    CommandIndexEntry entry;
    entry.name = name;
    for (const CommandAlias& row : commandAliasTable()) {
      if (row.command == name) entry.aliases.emplace_back(row.alias);
    }
    entry.group = "Command";
    entry.label = name;
    entry.description = "Kalvenor command";
    entries.push_back(std::move(entry));
  }
  sortByName(entries);
  return entries;
}

std::vector<CommandIndexEntry> CommandIndex::parseText(std::string_view text) {
  std::vector<CommandIndexEntry> entries;
  std::unordered_set<std::string> seen;
  bool firstLine = true;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (firstLine) {
      firstLine = false;
      // The byte order mark has to go before the header test, or the header would not be
      // recognized. A first line that is no header is read as an ordinary row.
      if (startsWith(line, kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
      if (startsWith(line, kHeaderStart)) continue;
    }
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> fields = splitCsvLine(line);
    // A row needs five fields: name, aliases, group, label and description. Shorter rows are
    // skipped and further fields are ignored.
    if (fields.size() < 5) continue;
    std::string name = asciiUpperCopy(std::move(fields[0]));
    // The first row of a name wins; later rows with that name are dropped even if they differ.
    if (name.empty() || !seen.insert(name).second) continue;
    entries.push_back({std::move(name), splitAliasList(fields[1]), std::move(fields[2]),
                       std::move(fields[3]), std::move(fields[4])});
  }
  return entries;
}

bool CommandIndex::parseFile(const std::filesystem::path& path,
                             std::vector<CommandIndexEntry>* entries) {
  std::string text;
  if (platform::readRegularFile(path, kMaxCommandIndexFileBytes, &text) !=
      platform::BoundedReadResult::kRead)
    return false;
  // Parsing goes into a local list, so the caller's list is untouched on failure. A file without a
  // usable row counts as a failure, which makes load try the next path.
  std::vector<CommandIndexEntry> parsed = parseText(text);
  if (parsed.empty()) return false;
  *entries = std::move(parsed);
  return true;
}

std::vector<std::filesystem::path> CommandIndex::candidatePaths() {
  std::vector<std::filesystem::path> paths;
  const char* fromEnvironment = std::getenv("KALVENOR_COMMAND_INDEX");
  // An unset or empty variable adds no path. The order of the list is the priority, since load
  // stops at the first file that works.
  if (fromEnvironment && *fromEnvironment) paths.emplace_back(fromEnvironment);
  // Beside the program, never the current directory: a file planted where the user happens to
  // work must not change what the command line suggests.
  const std::filesystem::path programDirectory = executableDirectory();
  if (!programDirectory.empty()) {
    paths.push_back(programDirectory / kIndexFileName);
    paths.push_back(programDirectory / "data" / kIndexFileName);
  }
  paths.emplace_back(KV_COMMAND_INDEX_SOURCE_PATH);
  return paths;
}

std::vector<CommandIndexEntry> CommandIndex::load(
    std::span<const std::filesystem::path> candidates) {
  std::vector<CommandIndexEntry> rows;
  bool found = false;
  for (const std::filesystem::path& path : candidates) {
    if (parseFile(path, &rows)) {
      found = true;
      break;
    }
  }
  // Files are not merged with each other; the built-in entries stand alone when no candidate
  // yields a row.
  if (!found) return builtIn();
  // Unknown names are removed after a file has been chosen. If none of its rows is left, no
  // further file is tried and the built-in entries fill the list.
  std::erase_if(rows, [](const CommandIndexEntry& row) { return !isKnownCommandName(row.name); });
  std::unordered_set<std::string> fromFile;
  for (const CommandIndexEntry& row : rows)
    fromFile.insert(row.name);
  for (CommandIndexEntry& entry : builtIn()) {
    if (!fromFile.contains(entry.name)) rows.push_back(std::move(entry));
  }
  // The added entries follow the file rows, so the whole list is sorted again for the binary
  // searches.
  sortByName(rows);
  return rows;
}

}  // namespace kv
