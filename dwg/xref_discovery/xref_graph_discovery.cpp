// Each reference use of a drawing: admitted by the guard, resolved, staged once per file,
// recorded as a tree node, then descended into.
#include "dwg/xref_discovery/xref_graph_discovery.h"

#include <memory>
#include <utility>

#include "core/text/ascii_upper.h"
#include "dwg/dwg_import_options.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/xref_discovery/dwg_xref_use.h"
#include "dwg/xref_discovery/nested_xref_staging.h"
#include "dwg/xref_trace/xref_trace.h"
#include "xref/reference_paths.h"
#include "xref/xref_path_resolution.h"
#include "xref/xref_traversal_guard.h"
#include "xref/xref_tree.h"

namespace kv {
namespace {

using std::to_string;

// What the walk does after one use.
enum class Step : std::uint8_t { Next, Stop, Fail };

// One use of a reference definition in the drawing being walked.
struct UseVisit {
  // Both references point into the walk's locals and the staging document, so a visit must not
  // outlive its loop pass.
  const DwgStagedBlock& block;
  const dwg_xref_use::Use& use;
  std::uint32_t parentNodeId;
  std::uint32_t depth;
  std::string detail;
};

// The placements counted against the guard: at least one per use.
std::uint64_t placementCount(const dwg_xref_use::Use& use) {
  // Five listed placements count as 5 whatever useCount says; with none listed, a useCount of 3
  // counts as 3 and a useCount of 0 as 1.
  const std::uint64_t n = use.placements.empty() ? use.useCount : use.placements.size();
  return n == 0 ? 1 : n;
}

// Built once per use and handed to each guard call for that use, so the guard's records can be
// matched to the definition and its parent node.
std::string useDetail(std::uint32_t parentNodeId, const DwgStagedBlock& block, std::uint64_t n) {
  return "parent=" + to_string(parentNodeId) + " definition=" + block.name +
         " handle=" + block.sourceHandle + " mode=" + (block.isOverlay ? "OVERLAY" : "ATTACHMENT") +
         " placements=" + to_string(n);
}

// The single place where a use becomes a tree node, so broken and loaded references carry the same
// definition data and differ only in path, kind and enabled flag. The box stays empty here. An id
// of 0 means that no node was added.
std::uint32_t addUseNode(XrefTree& tree, const UseVisit& visit, std::filesystem::path resolved,
                         std::uint8_t kind, std::uint8_t enabled) {
  const DwgStagedBlock& block = visit.block;
  return tree.addNode(visit.parentNodeId, block.referencePath, std::move(resolved), kind,
                      block.isOverlay ? 1 : 0, Aabb2::empty(), block.name, block.sourceHandle,
                      visit.use.useCount, visit.use.insertHandles, enabled, visit.use.placements);
}

// An ambiguous match has no kind of its own and becomes an unresolved node; recordUnresolved keeps
// it apart in the counters.
std::uint8_t unresolvedKind(XrefResolutionStatus status) {
  if (status == XrefResolutionStatus::MISSING) return kXrefNodeMissing;
  if (status == XrefResolutionStatus::CYCLE) return kXrefNodeCycle;
  return kXrefNodeUnresolved;
}

// Carries what every level of one recursive walk shares: a nested drawing adds to the same tree,
// report, guard and cache as its parent. All but the resolver context are references or pointers
// to the caller's objects, which must outlive the walk.
class Discovery {
 public:
  Discovery(const DwgImportOptions& options, XrefTree& tree, DwgValidationReport& report,
            XrefTraversalGuard& guard, XrefStagingCache& cache, XrefPathIndex& pathIndex,
            std::string* error)
      : options_(options),
        tree_(tree),
        report_(report),
        guard_(guard),
        cache_(cache),
        error_(error),
        context_(xrefResolutionContext(options, pathIndex)) {}

  bool walk(const DwgStagingDocument& staging, const std::filesystem::path& drawingPath,
            std::uint32_t parentNodeId, std::uint32_t depth);

 private:
  // Resolves, stages and records one use, then descends into an attached child.
  Step follow(const UseVisit& visit, const std::filesystem::path& hostFolder);
  void recordUnresolved(const UseVisit& visit, const std::filesystem::path& hostFolder,
                        XrefResolutionStatus status);
  void recordCycle(const UseVisit& visit, const std::filesystem::path& resolved,
                   const std::string& identity);
  // The child drawing from the cache or staged now; Next when it could not be had.
  Step loadChild(const UseVisit& visit, const std::filesystem::path& resolved,
                 const std::string& identity, std::shared_ptr<const DwgStagingDocument>& child);
  void recordLoadFailure(const UseVisit& visit, const std::filesystem::path& resolved,
                         const char* result, std::string warning);

  const DwgImportOptions& options_;
  XrefTree& tree_;
  DwgValidationReport& report_;
  XrefTraversalGuard& guard_;
  XrefStagingCache& cache_;
  std::string* error_;
  // Built once in the constructor, so the search roots, including those from the environment, stay
  // the same for every level. It points to the caller's path index.
  XrefResolutionOptions context_;
};

// Handles the uses of one drawing in order and recurses through follow. False means that
// collecting uses failed here or deeper; broken references and budget stops still give true.
bool Discovery::walk(const DwgStagingDocument& staging, const std::filesystem::path& drawingPath,
                     std::uint32_t parentNodeId, std::uint32_t depth) {
  if (!options_.resolveXrefs || guard_.stopped()) return true;
  const dwg_xref_use::Collection uses = dwg_xref_use::collect(staging);
  if (!uses.error.empty()) {
    if (error_) *error_ = uses.error;
    return false;
  }
  if (uses.cycleCount != 0)
    report_.addWarning("Nested BLOCK cycles cut during XREF discovery: " +
                       to_string(uses.cycleCount));
  if (uses.invalidTargetCount != 0)
    report_.addWarning("Unresolved INSERT target BLOCKs: " + to_string(uses.invalidTargetCount));
  // This is the folder of the drawing being walked, not of the imported one, so a nested reference
  // is resolved against the drawing that records it.
  const std::filesystem::path hostFolder = drawingPath.parent_path();
  for (const dwg_xref_use::Use& use : uses.uses) {
    // A budget stop inside a nested walk comes back as true, and follow turns that into Next. This
    // check is what then ends the outer loops.
    if (guard_.stopped()) break;
    // A use without a valid definition is skipped before it is counted, since there is no block to
    // read a name or path from.
    if (use.definitionIndex >= staging.blocks.size()) continue;
    ++report_.xrefsDiscovered;
    const DwgStagedBlock& block = staging.blocks[use.definitionIndex];
    const std::uint64_t n = placementCount(use);
    const UseVisit visit{block, use, parentNodeId, depth, useDetail(parentNodeId, block, n)};
    // The use is already counted as discovered here, so one refused by the guard shows up in
    // xrefsDiscovered without a tree node.
    if (!guard_.admitPlacements(n, depth, visit.detail)) break;
    const Step step = follow(visit, hostFolder);
    if (step == Step::Fail) return false;
    if (step == Step::Stop) break;
  }
  return true;
}

// The steps run from cheap to costly: path, identity, ancestry, budget, load. A use that fails to
// resolve or load still leaves a node and a warning, so the tree shows the broken reference; only
// a guard stop leaves neither.
Step Discovery::follow(const UseVisit& visit, const std::filesystem::path& hostFolder) {
  const DwgStagedBlock& block = visit.block;
  // Caught before the resolver, which would have nothing to look for. The trace line is therefore
  // written by hand, with an empty attempts list.
  if (block.referencePath.empty()) {
    addUseNode(tree_, visit, {}, kXrefNodeUnresolved, 1);
    report_.xrefSearchTrace.push_back("definition=" + block.name +
                                      " recorded= status=INVALID attempts=[]");
    ++report_.xrefsMissing;
    report_.addWarning("XREF block has no recorded path: " + block.name);
    return Step::Next;
  }
  const XrefResolution resolution = resolveXrefPath(block.referencePath, hostFolder, context_);
  report_.xrefSearchTrace.push_back(
      formatXrefResolutionTraceLine(block.name, block.referencePath, hostFolder, resolution));
  if (resolution.status != XrefResolutionStatus::RESOLVED) {
    recordUnresolved(visit, hostFolder, resolution.status);
    return Step::Next;
  }
  const std::filesystem::path& resolved = resolution.resolvedPath;
  // The identity, not the recorded text, is the key for the ancestry check, the asset budget and
  // the cache, so two spellings of a path with the same identity share one conversion.
  const std::string identity = sourceIdentityKey(resolved);
  if (identity.empty()) {
    addUseNode(tree_, visit, resolved, kXrefNodeUnresolved, 0);
    ++report_.xrefsLoadFailed;
    report_.addWarning("Xref identity unavailable: " + portablePathText(resolved));
    return Step::Next;
  }
  // Tested before admission and loading, so a cycle costs neither an asset nor a conversion. With
  // A attaching B, B attaching C and C referring to B again, the last use stops here because B is
  // still being walked.
  if (guard_.isOnAncestry(identity)) {
    recordCycle(visit, resolved, identity);
    return Step::Next;
  }
  // References of the imported drawing are visited at depth 0, so their own files stand at depth
  // 1.
  const std::uint32_t childDepth = visit.depth + 1;
  if (!guard_.admitAsset(identity, childDepth, visit.detail)) return Step::Stop;
  std::shared_ptr<const DwgStagingDocument> child;
  // The pointer is tested, not the step, because Next comes back both for a loaded child and for a
  // failure that loadChild has already recorded.
  if (const Step step = loadChild(visit, resolved, identity, child); !child) return step;

  const std::uint32_t node = addUseNode(tree_, visit, resolved, kXrefNodeLoaded, 1);
  // Id 0 stands for the imported drawing. Walking on with it would hang the child's references
  // directly under the top level.
  if (node == 0) {
    ++report_.xrefsCycles;
    return Step::Next;
  }
  ++report_.xrefsResolved;
  // Overlays of a drawing are recorded but never descended into.
  if (block.isOverlay) return Step::Next;
  // A file expanded earlier keeps its new node but is not walked again. The order matters:
  // traceCycle is reached only when a descent is still wanted, and leave below runs only after
  // both calls agreed.
  if (!guard_.traceExpandOnceSkip(identity, childDepth, visit.detail) ||
      !guard_.traceCycle(identity, childDepth, visit.detail))
    return Step::Next;
  // The node has to exist by now, as its id is the parent of everything found below. The local
  // child pointer keeps the staged drawing alive during the recursion.
  const bool walked = walk(*child, resolved, node, childDepth);
  // Done before the result is looked at, so a failed walk also leaves the ancestry and a later
  // sibling use of the file is not taken for a cycle.
  guard_.leave(identity);
  return walked ? Step::Next : Step::Fail;
}

// Each unresolved use goes into exactly one counter, which is why the ambiguous branch returns
// early. The host folder serves only the warning text.
void Discovery::recordUnresolved(const UseVisit& visit, const std::filesystem::path& hostFolder,
                                 XrefResolutionStatus status) {
  const std::string& recorded = visit.block.referencePath;
  addUseNode(tree_, visit, {}, unresolvedKind(status), 1);
  if (status == XrefResolutionStatus::AMBIGUOUS) {
    ++report_.xrefsAmbiguous;
    report_.addWarning("Ambiguous Xref filename recovery blocked: " + recorded);
    return;
  }
  ++report_.xrefsMissing;
  report_.addWarning("Missing Xref: " + recorded + " (host " + portablePathText(hostFolder) + ")");
}

// The node is added disabled but keeps the resolved path, so the tree still shows where the loop
// closes.
void Discovery::recordCycle(const UseVisit& visit, const std::filesystem::path& resolved,
                            const std::string& identity) {
  addUseNode(tree_, visit, resolved, kXrefNodeCycle, 0);
  report_.xrefLoadTrace.push_back(
      formatXrefLoadTraceLine(visit.block.name, resolved, "CYCLE_BLOCKED", 0, 0));
  ++report_.xrefsCycles;
  // The result is ignored because the use is already refused; the call only lets the guard note
  // the cycle.
  guard_.traceCycle(identity, visit.depth + 1, visit.detail);
  report_.addWarning("Xref cycle blocked: " + identity);
}

Step Discovery::loadChild(const UseVisit& visit, const std::filesystem::path& resolved,
                          const std::string& identity,
                          std::shared_ptr<const DwgStagingDocument>& child) {
  const std::string& name = visit.block.name;
  // A hit comes before traceLoad, so reusing a file asks for no further load. An entry holding a
  // null pointer counts as a miss.
  if (const auto hit = cache_.find(identity); hit != cache_.end() && hit->second) {
    child = hit->second;
    report_.xrefLoadTrace.push_back(formatXrefLoadTraceLine(
        name, resolved, "CACHE_HIT", child->entities.size(), child->blocks.size()));
    return Step::Next;
  }
  if (!guard_.traceLoad(identity, visit.depth + 1, visit.detail)) return Step::Stop;
  // Upper-casing lets plan.dwg and PLAN.DWG both through, while plan.dxf is recorded as a load
  // failure.
  if (asciiUpperCopy(resolved.extension().string()) != ".DWG") {
    recordLoadFailure(visit, resolved, "UNSUPPORTED_EXTENSION",
                      "Resolved Xref is not a DWG and cannot enter DirectBridge tree: " +
                          portablePathText(resolved));
    return Step::Next;
  }
  auto staged = std::make_shared<DwgStagingDocument>();
  std::string reason;
  // Nothing is cached on failure, so a later use of the same file tries the conversion again.
  if (!stageNestedXref(resolved, options_, *staged, &reason)) {
    recordLoadFailure(visit, resolved, "LOAD_FAILED",
                      "Xref bridge failed: " + portablePathText(resolved) + " (" + reason + ")");
    return Step::Next;
  }
  report_.xrefLoadTrace.push_back(formatXrefLoadTraceLine(
      name, resolved, "LOADED", staged->entities.size(), staged->blocks.size()));
  // The child is set first, because the move into the cache leaves staged empty.
  child = staged;
  cache_[identity] = std::move(staged);
  return Step::Next;
}

// The node stays enabled and keeps its path, unlike that of a cycle. Both trace counts are 0 since
// no child was read.
void Discovery::recordLoadFailure(const UseVisit& visit, const std::filesystem::path& resolved,
                                  const char* result, std::string warning) {
  addUseNode(tree_, visit, resolved, kXrefNodeLoadFailed, 1);
  ++report_.xrefsLoadFailed;
  report_.xrefLoadTrace.push_back(
      formatXrefLoadTraceLine(visit.block.name, resolved, result, 0, 0));
  report_.addWarning(std::move(warning));
}

}  // namespace

bool discoverXrefGraph(const DwgStagingDocument& staging, const std::filesystem::path& drawingPath,
                       const DwgImportOptions& options, XrefTree& tree, DwgValidationReport& report,
                       std::uint32_t parentNodeId, XrefTraversalGuard& guard,
                       XrefStagingCache& cache, XrefPathIndex& pathIndex, std::uint32_t depth,
                       std::string* error) {
  // Checked here as well as in walk, so that a disabled or stopped call does not build the
  // resolver context.
  if (!options.resolveXrefs || guard.stopped()) return true;
  Discovery discovery(options, tree, report, guard, cache, pathIndex, error);
  return discovery.walk(staging, drawingPath, parentNodeId, depth);
}

}  // namespace kv
