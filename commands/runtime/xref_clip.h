// External-reference placements as commands see them: which are in the current scope.
#pragma once

#include <cstdint>
#include <vector>

namespace kv {

class Document;

// The block instances whose definition is an external reference, in block-tree order: inside
// BLOCKEDIT the children of the edited instance; otherwise, while a working scope is active,
// the instances in it; otherwise all.
std::vector<std::uint64_t> xrefInstancesInScope(const Document& document);

}  // namespace kv
