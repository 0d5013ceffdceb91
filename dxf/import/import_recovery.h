// Building the import recovery tree after the decode, and counting each run's outcome into the
// import report as it is materialised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_property_db.h"
#include "dxf/import_recovery_tree.h"

namespace kv {

struct DxfImportSession;
struct ParsedDxf;

// Lists model space, then every parsed block in byte order of its name, and stores the tree in
// the session's document in place of the one it held. Texts without content or with an unusable
// height become quarantined runs here, so they are kept in the tree and never materialised.
void buildImportRecoveryTree(DxfImportSession& session, ParsedDxf& parsed,
                             const std::filesystem::path& dxfPath);

// Appends one container branch followed by a node per refused or quarantined run.
void fillImportRecoveryTree(ImportRecoveryTree& tree, const std::string& kind,
                            const std::string& name, const std::string& handle,
                            const DxfRecordTable& records, const DxfPropertyDb& propertyDb,
                            std::vector<DecodedDxfEntity>& decodedEntities);

// A text without content or with an unusable height becomes a quarantined run, which the tree
// keeps and materialisation passes over.
void quarantineUnusableText(DecodedDxfEntity& entity);

// Whether the run is listed in the tree rather than carried over: refused or quarantined.
bool isRefusedDxfRun(const DecodedDxfEntity& entity);

// A refused or quarantined run of a container, its index there and its DXF rows, read while
// the container's records are held.
struct RefusedDxfRun {
  std::uint64_t run = 0;
  const DecodedDxfEntity* entity = nullptr;
  std::vector<ImportRecoveryTree::Row> rows;
};

// What the tree lists of one container: its run count and its refused runs in run order.
struct DxfContainerOutcome {
  std::uint64_t runCount = 0;
  std::vector<RefusedDxfRun> refused;
};

// Quarantines the unusable texts among a container's decoded runs, then collects its refused
// runs, which point into entities, with their rows.
DxfContainerOutcome quarantineAndCollectRefused(std::vector<DecodedDxfEntity>& entities,
                                                const DxfRecordTable& records,
                                                const DxfPropertyDb& propertyDb);

// The tree of a whole drawing from the outcome of each container, model space first (asked for
// by the name "ModelSpace"), then every parsed block in byte order of its name.
std::shared_ptr<ImportRecoveryTree> makeImportRecoveryTree(
    const ParsedDxf& parsed, const std::filesystem::path& dxfPath,
    const std::function<DxfContainerOutcome(const std::string& container)>& outcomeOf);

// The DXF rows of one run: each of its records led by (0, type), then its groups in file order.
// Empty when the run lies beyond the property columns; stops at the end of the records.
std::vector<ImportRecoveryTree::Row> importRecoveryRows(std::size_t run,
                                                        const DxfRecordTable& records,
                                                        const DxfPropertyDb& propertyDb);

// Counts one run (its index within its container) into the session's report and adds its
// warning line while the list has room. Does nothing without a report.
void recordImportRecoveryOutcome(DxfImportSession& session, const DecodedDxfEntity& entity,
                                 std::uint64_t runIndex);

}  // namespace kv
