/*
 * Turns the refused runs of an import into a flat list of nodes: a source root, then one branch
 * per container, each followed directly by its refused runs and their DXF rows. For each
 * container, unusable texts are first quarantined in place, then the refused entities are
 * collected, and the branch is appended from that outcome. The outcome points into the container's
 * entity vector, so that vector must not be resized until its branch is built. The finished tree
 * is shared by the session and its document.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"
#include "dxf/parsed_dxf.h"
#include "xref/reference_paths.h"

namespace kv {
namespace {

// No text of a drawing spans more than this (a million kilometres in millimetres): every output
// refuses a drawing whose extents pass it, so one hostile text would cost the whole drawing.
constexpr double kMaxTextExtent = 1e12;

// What makes a text too large to draw, or null: its height, an MTEXT's box width, or the width
// its width factor gives one height of it.
const char* oversizedTextMeasure(const DxfTextGeometry& text) {
  // Only the upper bound is tested, as the caller has already turned away NaN, infinite and
  // non-positive heights.
  if (text.height > kMaxTextExtent) return "height";
  if (!std::isfinite(text.width) || std::fabs(text.width) > kMaxTextExtent) return "width";
  // A height of 1e7 passes on its own, but with a width factor of 1e6 the product is 1e13 and the
  // text is refused.
  if (!std::isfinite(text.slant.widthFactor) ||
      text.height * std::fabs(text.slant.widthFactor) > kMaxTextExtent)
    return "width factor";
  return nullptr;
}

// Appends the branch of one container, its refused runs after it in run order.
void appendRecoveryBranch(ImportRecoveryTree& tree, const std::string& kind,
                          const std::string& name, const std::string& handle,
                          DxfContainerOutcome outcome) {
  // Taken before the push, this is the index the branch is about to get, and the runs below store
  // it as their parent. An index stays valid when the vector grows, where a reference might not.
  const std::uint64_t branch = tree.nodes.size();
  // With 10 runs of which 3 were refused, the retained count is 7.
  tree.nodes.push_back({0, kind, name, handle, {}, outcome.runCount - outcome.refused.size(), {}});
  for (RefusedDxfRun& run : outcome.refused) {
    tree.nodes.push_back({branch, run.entity->typeName, std::to_string(run.run),
                          run.entity->properties.handle, run.entity->message, 0,
                          std::move(run.rows)});
  }
}

}  // namespace

// The entity at position i is taken to come from run i, so the same index selects its rows.
DxfContainerOutcome quarantineAndCollectRefused(std::vector<DecodedDxfEntity>& entities,
                                                const DxfRecordTable& records,
                                                const DxfPropertyDb& propertyDb) {
  DxfContainerOutcome outcome{entities.size(), {}};
  for (std::size_t i = 0; i < entities.size(); ++i) {
    // Must come before the test below, which then sees the new status and collects the text just
    // quarantined.
    quarantineUnusableText(entities[i]);
    if (isRefusedDxfRun(entities[i]))
      outcome.refused.push_back({i, &entities[i], importRecoveryRows(i, records, propertyDb)});
  }
  return outcome;
}

// Empty or unusable texts would reach the store as invisible entities; keep them in the tree.
void quarantineUnusableText(DecodedDxfEntity& entity) {
  // An entity refused earlier keeps its own status and message, and a second call on the same text
  // changes nothing.
  if (entity.status != DecodedDxfStatus::kGeometry) return;
  const auto* text = std::get_if<DxfTextGeometry>(&entity.geometry);
  if (text == nullptr) return;
  if (text->text.empty()) {
    entity.status = DecodedDxfStatus::kQuarantined;
    entity.message = "Empty text retained in recovery tree";
  } else if (!std::isfinite(text->height) || text->height <= 0.0) {
    entity.status = DecodedDxfStatus::kQuarantined;
    entity.message = "Invalid text height retained in recovery tree";
  } else if (const char* measure = oversizedTextMeasure(*text)) {
    entity.status = DecodedDxfStatus::kQuarantined;
    entity.message = std::string("Text ") + measure +
                     " too large to draw (over 1e12 drawing units) retained in recovery tree";
  }
}

bool isRefusedDxfRun(const DecodedDxfEntity& entity) {
  return entity.status == DecodedDxfStatus::kQuarantined ||
         entity.status == DecodedDxfStatus::kUnsupported;
}

std::vector<ImportRecoveryTree::Row> importRecoveryRows(std::size_t run,
                                                        const DxfRecordTable& records,
                                                        const DxfPropertyDb& propertyDb) {
  std::vector<ImportRecoveryTree::Row> rows;
  // A run without recorded bounds yields no rows; its node still enters the tree with its message.
  if (run >= propertyDb.firsts.size() || run >= propertyDb.ends.size()) return rows;
  // The bounds are half-open: 4 and 6 select records 4 and 5.
  for (std::size_t j = propertyDb.firsts[run]; j < propertyDb.ends[run]; ++j) {
    if (j >= records.size()) break;
    const DxfRecordView& record = records[j];
    // Code 0 with the record type goes ahead of the record's groups, which marks where each record
    // starts in the flat row list.
    rows.push_back({0, std::string(record.type)});
    for (const DxfGroup& group : record.groups)
      rows.push_back({group.code, std::string(group.value.view())});
  }
  return rows;
}

// Adds a single branch to the caller's tree and may change statuses and messages in
// decodedEntities on the way. The tree needs its root first, since the branch takes node 0 as its
// parent.
void fillImportRecoveryTree(ImportRecoveryTree& tree, const std::string& kind,
                            const std::string& name, const std::string& handle,
                            const DxfRecordTable& records, const DxfPropertyDb& propertyDb,
                            std::vector<DecodedDxfEntity>& decodedEntities) {
  appendRecoveryBranch(tree, kind, name, handle,
                       quarantineAndCollectRefused(decodedEntities, records, propertyDb));
}

std::shared_ptr<ImportRecoveryTree> makeImportRecoveryTree(
    const ParsedDxf& parsed, const std::filesystem::path& dxfPath,
    const std::function<DxfContainerOutcome(const std::string& container)>& outcomeOf) {
  auto tree = std::make_shared<ImportRecoveryTree>();
  tree->sourcePath = portablePathString(dxfPath);
  // The root has to be the first node, because container branches refer to it as index 0.
  tree->nodes.push_back({0, "source", tree->sourcePath, {}, {}, 0, {}});
  appendRecoveryBranch(*tree, "model", "ModelSpace", {}, outcomeOf("ModelSpace"));

  std::vector<std::string> names;
  names.reserve(parsed.blocks.size());
  for (const auto& entry : parsed.blocks)
    names.push_back(entry.first);
  // Sorting makes the branch order depend on the names alone, not on the order in which the map
  // yields them.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const ParsedDxfBlock& block = parsed.blocks.at(name);
    appendRecoveryBranch(*tree, block.isXref ? "xref" : "block", name, block.handle,
                         outcomeOf(name));
  }
  return tree;
}

void buildImportRecoveryTree(DxfImportSession& session, ParsedDxf& parsed,
                             const std::filesystem::path& dxfPath) {
  std::shared_ptr<ImportRecoveryTree> tree =
      makeImportRecoveryTree(parsed, dxfPath, [&parsed](const std::string& container) {
        if (container == "ModelSpace") {
          return quarantineAndCollectRefused(parsed.decodedEntities, parsed.records,
                                             parsed.propertyDb);
        }
        ParsedDxfBlock& block = parsed.blocks.at(container);
        return quarantineAndCollectRefused(block.decodedEntities, block.records, block.propertyDb);
      });
  // The document gets its share before the next line moves the local pointer away and leaves it
  // empty.
  session.document.importRecoveryTree = tree;
  session.recoveryTree = std::move(tree);
}

}  // namespace kv
