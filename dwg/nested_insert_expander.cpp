/*
 * Walks down the definition of a placed block and adds a child instance for each nested INSERT
 * component, then does the same for each child. The list of definitions now being expanded stops
 * cycles, while the depth limit and the shared instance budget bound the size of the tree.
 * Components are copied before the first child is added, because adding may move the tree's
 * records.
 */
#include "dwg/nested_insert_expander.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/blocks/block_tree.h"
#include "dwg/validation/dwg_validation_report.h"

namespace kv {
namespace {

// Holds its own copies of the component's fields, so nothing here dangles when the tree's storage
// moves.
struct NestedInsert {
  std::uint64_t componentId = 0;
  std::uint32_t definitionId = 0;
  AffineFunction2D placement;
  std::string handle;
  std::vector<BlockAttributeValue> attributeValues;
};

}  // namespace

NestedInsertExpander::NestedInsertExpander(BlockTree& blocks, DwgValidationReport* report,
                                           std::uint64_t* instancesLeft)
    : blocks_(blocks), report_(report), instancesLeft_(instancesLeft) {}

bool NestedInsertExpander::expand(std::uint64_t parentInstance, std::uint32_t definitionId,
                                  std::uint64_t depth) {
  if (depth > kMaxNestedInsertDepth) return false;
  // The child is added before this test runs for it. If A holds B and B holds A, the inner A
  // becomes an instance but is not expanded.
  if (std::find(path_.begin(), path_.end(), definitionId) != path_.end()) return false;
  const BlockDefinition* definition = blocks_.findDefinition(definitionId);
  if (definition == nullptr) return false;

  // Adding instances may move the tree's records, so the components are read up front.
  std::vector<NestedInsert> inserts;
  for (const BlockComponent& component : definition->components) {
    if (component.kind != kBlockComponentNestedInsert || component.definitionId == 0) continue;
    inserts.push_back({component.componentId, component.definitionId, component.placement,
                       component.handle, component.attributeValues});
  }

  path_.push_back(definitionId);
  bool createdChild = false;
  for (NestedInsert& insert : inserts) {
    if (instancesLeft_ != nullptr && *instancesLeft_ == 0) break;
    const std::uint64_t child =
        blocks_.addInstance(insert.definitionId, insert.placement, parentInstance,
                            insert.componentId, std::move(insert.handle));
    // A refused child costs no budget and is not counted in the report.
    if (child == 0) continue;
    // The child stands for the component and shows the values it gives the nested block.
    if (!insert.attributeValues.empty()) {
      // The child is looked up by id at this point, since a pointer taken before addInstance might
      // no longer be valid.
      blocks_.findInstance(child)->attributeValues = std::move(insert.attributeValues);
      blocks_.bumpRevision();
    }
    if (instancesLeft_ != nullptr) --*instancesLeft_;
    if (report_ != nullptr) ++report_->blockInstancesPreserved;
    // The result is ignored: a nested block without children of its own still counts as a created
    // child.
    expand(child, insert.definitionId, depth + 1);
    createdChild = true;
  }
  // Takes the definition off again so that sibling branches may place the same block; only blocks
  // nested in themselves are stopped.
  path_.pop_back();
  return createdChild;
}

}  // namespace kv
