/*
 * Turns block ids into the wording of messages about cycles and missing definitions, with a
 * refused insert and a defect of the whole graph sharing one formatter so that their cycle texts
 * agree.
 */
#include "core/blocks/block_cycle_text.h"

#include <algorithm>

namespace kv {

std::string blockCycleText(const BlockTree& tree, const std::vector<std::uint32_t>& ring) {
  std::vector<std::string> names;
  names.reserve(ring.size());
  for (const std::uint32_t id : ring) {
    const BlockDefinition* definition = tree.findDefinition(id);
    names.push_back(definition != nullptr ? definition->name : std::string());
  }
  // An empty ring still needs one entry, because front() is read below.
  if (names.empty()) names.emplace_back();
  // The rings B, C, A and C, A, B both become A, B, C, so both read "A -> B -> C -> A".
  std::rotate(names.begin(), std::min_element(names.begin(), names.end()), names.end());
  std::string text = "block reference cycle: ";
  for (const std::string& name : names)
    text += name + " -> ";
  return text + names.front();
}

std::string nestedInsertCycleText(const BlockTree& tree, std::uint32_t parent,
                                  std::uint32_t child) {
  // The path from child to parent, closed by the insert of child in parent; just the one block
  // when it inserts itself.
  std::vector<std::uint32_t> ring;
  if (child != parent) ring = tree.definitionPath(child, parent);
  // A child that does not reach parent gives an empty path and also falls back to parent alone.
  if (ring.empty()) ring = {parent};
  return blockCycleText(tree, ring);
}

std::string blockGraphDefectText(const BlockTree& tree,
                                 const BlockTree::DefinitionGraphDefect& defect) {
  if (!defect.cycle.empty()) return blockCycleText(tree, defect.cycle);
  if (defect.missingDefinitionId == 0) return {};
  const BlockDefinition* owner = tree.findDefinition(defect.ownerDefinitionId);
  return "block " + (owner != nullptr ? owner->name : std::string()) +
         " places a missing block definition (id " + std::to_string(defect.missingDefinitionId) +
         ")";
}

}  // namespace kv
