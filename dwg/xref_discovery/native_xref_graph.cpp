// The reference pass of a native DWG import and the legacy graft of the staged children.
#include "dwg/xref_discovery/native_xref_graph.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/diagnostics/fail_with_reason.h"
#include "dwg/dwg_import_options.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/xref_discovery/nested_xref_staging.h"
#include "dwg/xref_discovery/xref_graph_discovery.h"
#include "dwg/xref_trace/xref_trace.h"
#include "xref/reference_paths.h"
#include "xref/xref_graft.h"
#include "xref/xref_path_index.h"
#include "xref/xref_traversal_guard.h"
#include "xref/xref_tree.h"

namespace kv {
namespace {

// Id 0 stands for the imported drawing itself, which has no node, so its children are found by
// scanning for parentId 0. An unknown id gives an empty list.
std::vector<std::uint32_t> childNodeIds(const XrefTree& tree, std::uint32_t nodeId) {
  if (nodeId != 0) {
    const XrefTreeDb::Node* node = tree.findNode(nodeId);
    return node ? node->children : std::vector<std::uint32_t>{};
  }
  std::vector<std::uint32_t> ids;
  for (const XrefTreeDb::Node& node : tree.nodes)
    if (node.parentId == 0) ids.push_back(node.id);
  return ids;
}

// Removes the index and its side files on every way out of the call.
class PathIndexScope {
 public:
  explicit PathIndexScope(std::unique_ptr<XrefPathIndex> index) : index_(std::move(index)) {}
  PathIndexScope(const PathIndexScope&) = delete;
  PathIndexScope& operator=(const PathIndexScope&) = delete;
  ~PathIndexScope() { XrefPathIndex::destroy(std::move(index_)); }
  // Gives a mutable index even from a const scope, which lets discovery use the index while the
  // scope itself cannot be changed.
  XrefPathIndex& operator*() const { return *index_; }

 private:
  std::unique_ptr<XrefPathIndex> index_;
};

std::unique_ptr<XrefPathIndex> createPathIndex(const std::filesystem::path& source,
                                               const DwgImportOptions& options) {
  // The drawing's own folder comes first, then the roots from the options, then those from the
  // environment.
  std::vector<std::filesystem::path> roots{source.parent_path()};
  roots.insert(roots.end(), options.xrefSearchRoots.begin(), options.xrefSearchRoots.end());
  for (std::filesystem::path& root : xrefSearchRootsFromEnvironment())
    roots.push_back(std::move(root));
  return XrefPathIndex::create(std::move(roots), options.xrefPathIndexDepth);
}

void recordPathIndex(const XrefPathIndex& index, DwgValidationReport& report) {
  report.xrefPathIndexBackend = index.backendName();
  report.xrefPathIndexRows = index.rows();
  report.xrefPathIndexQueries = index.queries();
  report.xrefPathIndexBuildMs = index.buildMilliseconds();
}

// The recorded path of every top-level resolved reference becomes its path relative to the
// imported drawing's folder.
void rewriteTopLevelPaths(DwgStagingDocument& staging, XrefTree& tree,
                          const std::filesystem::path& source, DwgValidationReport& report) {
  // Nodes are matched to definitions before computeRelativePaths runs, so the match sees them as
  // discovery left them. Positions are stored, so that call must keep the order of the nodes.
  std::vector<std::pair<std::size_t, std::size_t>> definitions;  // node index, definition
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const XrefTreeDb::Node& node = tree.nodes[i];
    if (node.parentId != 0 || node.kind != kXrefNodeLoaded) continue;
    if (const std::optional<std::size_t> definition = findXrefDefinitionForNode(staging, node))
      definitions.emplace_back(i, *definition);
  }
  tree.computeRelativePaths(source.parent_path());
  for (const auto& [nodeIndex, definition] : definitions) {
    const XrefTreeDb::Node& node = tree.nodes[nodeIndex];
    std::string& recorded = staging.blocks[definition].referencePath;
    // Only a path that really changes leaves a trace line.
    if (recorded != node.recordedPath)
      report.xrefSearchTrace.push_back("definition=" + node.definitionName +
                                       " normalized_relative=" + node.recordedPath);
    recorded = node.recordedPath;
  }
}

}  // namespace

// Works depth first: each child receives its own children before it is put into the host. A
// failure returns at once and leaves earlier grafts in place, so the host is then only partly
// complete.
bool graftXrefGraph(DwgStagingDocument& host, const XrefTree& tree, std::uint32_t nodeId,
                    const XrefStagingCache& cache, DwgValidationReport& report,
                    std::string* error) {
  for (const std::uint32_t childId : childNodeIds(tree, nodeId)) {
    const XrefTreeDb::Node* node = tree.findNode(childId);
    // Skipping a node skips everything below it too, since the recursion happens further down.
    if (!node || node->kind != kXrefNodeLoaded || node->active == 0) continue;
    // Looked up again for each child, because the grafts before it have already altered the host.
    const std::optional<std::size_t> definition = findXrefDefinitionForNode(host, *node);
    if (!definition)
      return failWithReason(
          error, "XREF tree target definition vanished before graft: " + node->definitionName);
    const auto cached = cache.find(sourceIdentityKey(node->resolvedPath));
    if (cached == cache.end() || !cached->second)
      return failWithReason(error, "XREF tree has no cached child staging graph: " +
                                       portablePathText(node->resolvedPath));
    // A copy, since the recursion below modifies it. Nodes that resolve to the same file share one
    // cache entry, and each must start from the ungrafted drawing.
    DwgStagingDocument child = *cached->second;
    if (!graftXrefGraph(child, tree, childId, cache, report, error)) return false;
    // The host's growth is measured around the call. The source count uses the child's size after
    // its own grafts, so nested content counts again at each level: a child holding 3 entities of
    // its own and 5 grafted ones adds 8, besides what the level below added.
    const std::size_t before = host.entities.size();
    if (!graftXrefInto(host, *definition, child, error)) return false;
    report.xrefSourceEntities += child.entities.size();
    report.xrefGraftedEntities += host.entities.size() - before;
  }
  return true;
}

bool resolveNativeXrefGraph(DwgStagingDocument& staging, const std::filesystem::path& source,
                            const DwgImportOptions& options, XrefTree& tree,
                            DwgValidationReport& report, XrefStagingCache* cache,
                            std::string* error) {
  // With resolving turned off this succeeds without touching the tree, the report or the cache.
  if (!options.resolveXrefs) return true;
  // Host folders and relative recorded paths are taken from the full path of the drawing.
  const std::filesystem::path host = canonicalPath(source);
  XrefTraversalGuard guard(options.xrefDepthBudget, options.xrefUniqueAssetBudget,
                           options.xrefPlacementUseBudget, options.xrefLoadBudget,
                           options.xrefTraceLineBudget);
  if (const std::string root = sourceIdentityKey(host); !root.empty()) guard.traceRoot(root);
  XrefStagingCache staged;
  // Held until the function returns, so the index outlives discovery and the statistics read from
  // it.
  const PathIndexScope index(createPathIndex(host, options));

  const bool discovered =
      discoverXrefGraph(staging, host, options, tree, report, 0, guard, staged, *index, 0, error);
  // Recorded before the result is tested, so a failed discovery also passes through it.
  xrefTraversalStopReason(&report, guard);
  if (!discovered) return false;
  // Read after discovery, so that the query count includes its lookups.
  recordPathIndex(*index, report);
  // Copied, not moved, because the graft below still reads staged.
  if (cache) *cache = staged;
  if (options.legacyXrefGraft && !graftXrefGraph(staging, tree, 0, staged, report, error))
    return false;
  // Comes last, so the graft matches nodes against the staging before any reference path in it is
  // replaced.
  rewriteTopLevelPaths(staging, tree, host, report);
  return true;
}

}  // namespace kv
