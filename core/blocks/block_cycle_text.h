// Naming a cycle of nested inserts in a drawing's block definitions, for the messages that refuse
// it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/blocks/block_tree.h"

namespace kv {

// "block reference cycle: " and the names of the ring's definitions (each placing the next, the
// last placing the first) joined by " -> ", beginning and ending with the smallest name (byte
// order), so that one cycle reads the same wherever it was found.
std::string blockCycleText(const BlockTree& tree, const std::vector<std::uint32_t>& ring);

// The cycle that an insert of child in parent closes, where child is parent or places parent
// through nested inserts.
std::string nestedInsertCycleText(const BlockTree& tree, std::uint32_t parent, std::uint32_t child);

// The defect in words: the cycle as blockCycleText names it, or "block NAME places a missing
// block definition (id N)"; empty for a sound graph.
std::string blockGraphDefectText(const BlockTree& tree,
                                 const BlockTree::DefinitionGraphDefect& defect);

}  // namespace kv
