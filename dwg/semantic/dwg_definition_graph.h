// The block-definition graph of a staged drawing: topological ranks of the definitions and the
// named ancestor of every anonymous dynamic-block definition.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kv {

struct DwgStagingDocument;

struct DwgDefinitionGraph {
  std::vector<std::int32_t> topologicalRank;  // one per definition
  std::vector<std::int32_t> namedAncestor;    // one per definition; -1 when none
  std::uint64_t anonymousDefinitions = 0;
  std::uint64_t dynamicLinks = 0;
  std::uint64_t anonymousWithAncestor = 0;
  std::uint64_t anonymousWithoutAncestor = 0;
  std::uint64_t conflictingSources = 0;
  // Definitions left out of the topological order plus the lengths of dynamic-source cycles.
  std::uint64_t unordered = 0;
};

// The name without any leading external-reference prefixes "XR$" + 16 characters + "$".
std::string_view withoutReferencePrefixes(std::string_view name);

// True when the name without its reference prefixes starts with "*U" or "*u".
bool isAnonymousDefinitionName(std::string_view name);

DwgDefinitionGraph buildDwgDefinitionGraph(const DwgStagingDocument& document);

}  // namespace kv
