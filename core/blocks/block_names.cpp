// Block name rules shared by the tree, the report and the commands.
#include "core/blocks/block_names.h"

#include <charconv>

namespace kv {

namespace {

// Each external-reference prefix is "XR$", sixteen characters, then "$".
constexpr std::size_t kXrefPrefixLength = 20;

}  // namespace

// Loops because prefixes can be stacked. "XR$", sixteen characters and "$WALL" leave "WALL", while
// "XR$A" is too short and stays whole. The result views the caller's characters, so it must not
// outlive them.
std::string_view stripXrefPrefixes(std::string_view name) {
  while (name.size() > 2 && name.starts_with("XR$") && name.size() >= kXrefPrefixLength &&
         name[kXrefPrefixLength - 1] == '$')
    name.remove_prefix(kXrefPrefixLength);
  return name;
}

bool isAnonymousBlockName(std::string_view name) {
  name = stripXrefPrefixes(name);
  return name.empty() || name.front() == '*';
}

// Example: name "*U3", no handle, id 12 and source "Door" give "Door / *U3 [12]". Prefixes count
// only for the test; the name is shown with them.
std::string blockDisplayName(std::string_view name, std::string_view handle,
                             std::uint32_t definitionId, std::string_view dynamicSourceName) {
  if (!isAnonymousBlockName(name)) return std::string(name);
  std::string result(dynamicSourceName.empty() ? std::string_view("Anonymous") : dynamicSourceName);
  result += " / ";
  result += name.empty() ? std::string_view("<unnamed>") : name;
  result += " [";
  if (!handle.empty()) {
    result += handle;
  } else {
    // The largest 32-bit id has 10 digits, so the conversion always fits.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, definitionId).ptr;
    result.append(digits, end);
  }
  result += ']';
  return result;
}

}  // namespace kv
