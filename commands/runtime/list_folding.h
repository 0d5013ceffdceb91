// Folding of long list overlays: runs of equivalent sibling lines (inserts of one block under
// its definition, instances of one name) shown as their first line and a count of the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The content key of one line: "DEF:" or "INSERT:" and the name after a "DEF #<n> " marker,
// "INSTANCE:<column>:<name>[:MIRRORED]" for an instance line "#...  <name>  [def ...", else
// empty.
std::string listLineKey(std::string_view line);

// The lines with every later line of a group dropped and the group's first line ending in
// "  [+<n> similar names hidden]". A group is the lines of one key under one parent line, in
// one section, at one indentation; a line with deeper lines after it is never in a group.
std::vector<std::string> collapseSimilarListLines(const std::vector<std::string>& lines);

}  // namespace kv
