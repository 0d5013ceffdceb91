/*
 * Turns a run that failed after its decode into a quarantined one: the entity and the report take
 * the reason first, then a recovery tree that already exists gains a node for it under its
 * container.
 */
#include <string>

#include "dxf/decoded_dxf_entity.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"

namespace kv {
namespace {

bool isContainerBranch(const ImportRecoveryTree::Node& node) {
  return node.kind == "model" || node.kind == "block" || node.kind == "xref";
}

}  // namespace

void DxfImportSession::quarantineFailedRun(const std::string& containerName,
                                           const DxfRecordTable& records,
                                           const DxfPropertyDb& propertyDb, std::uint64_t runIndex,
                                           DecodedDxfEntity& entity, const std::string& message) {
  entity.status = DecodedDxfStatus::kQuarantined;
  entity.message = message;
  recordImportRecoveryOutcome(*this, entity, runIndex);
  // Before the tree exists the status set above is enough: the parallel pass checks it after each
  // commit and lists the run when it builds the tree.
  if (!recoveryTree) return;
  std::vector<ImportRecoveryTree::Node>& nodes = recoveryTree->nodes;
  for (std::uint64_t branch = 1; branch < nodes.size(); ++branch) {
    if (nodes[branch].parent != 0 || !isContainerBranch(nodes[branch]) ||
        nodes[branch].name != containerName)
      continue;
    if (nodes[branch].retained > 0) --nodes[branch].retained;
    // Run nodes follow their branch in run order, so the new one goes among them and the
    // parents of the nodes after it move along.
    std::uint64_t position = branch + 1;
    // Compared as numbers, since as text run 10 would sort before run 9.
    while (position < nodes.size() && nodes[position].parent == branch &&
           std::stoull(nodes[position].name) < runIndex)
      ++position;
    // With position 5, a branch at index 7 moves to 8 and its children must name 8; this run's own
    // branch lies before position and keeps its index.
    for (std::uint64_t later = position; later < nodes.size(); ++later) {
      if (nodes[later].parent >= position) ++nodes[later].parent;
    }
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(position),
                 {branch, entity.typeName, std::to_string(runIndex), entity.properties.handle,
                  message, 0, importRecoveryRows(runIndex, records, propertyDb)});
    return;
  }
}

}  // namespace kv
