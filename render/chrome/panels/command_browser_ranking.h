// The command browser's order of the command index for a search text: exact names first, then
// aliases, name prefixes, alias prefixes, names containing the text, the label and description
// columns, and near misses by edit distance.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/runtime/command_index.h"

namespace kv::ui {

// Lower is better; kNoCommandMatch when the entry does not match at all. Names and aliases
// compare bytes exactly; the label and description are searched upper-cased.
std::int32_t commandBrowserScore(const CommandIndexEntry& entry, std::string_view query);

// The index's entries that match the query (cut at its first blank by the index), best first,
// ties by name; every entry by name for an empty query.
std::vector<std::reference_wrapper<const CommandIndexEntry>> rankCommandBrowserEntries(
    std::string query);

// The same ranking over any list of entries, which must outlive the result.
std::vector<std::reference_wrapper<const CommandIndexEntry>> rankCommandBrowserEntries(
    const std::vector<CommandIndexEntry>& entries, std::string_view query);

}  // namespace kv::ui
