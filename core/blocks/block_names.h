// Block names: external-reference prefixes, anonymous names and the names shown to users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Removes leading external-reference prefixes ("XR$" ... "$", 20 characters each).
std::string_view stripXrefPrefixes(std::string_view name);

// True when nothing, or something starting with '*', remains after the prefixes.
bool isAnonymousBlockName(std::string_view name);

// A named block shows its name; an anonymous one shows "<source or Anonymous> / <name or
// <unnamed>> [<handle or id>]".
std::string blockDisplayName(std::string_view name, std::string_view handle,
                             std::uint32_t definitionId, std::string_view dynamicSourceName);

}  // namespace kv
