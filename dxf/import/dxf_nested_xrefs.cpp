/*
 * Walks the external references of a drawing and records them as nodes in the document's xref
 * tree. Each level first resolves its references in order, then scans the admitted ones in
 * batches, possibly on several threads, and then descends into the parsed results. Scans only hand
 * back a value; the document, report, guard and cache are changed on the calling thread. The cache
 * lets a drawing that is referenced repeatedly be parsed once, and the guard can stop the walk at
 * many points, so its answers must be checked before going on.
 */
#include "dxf/import/dxf_nested_xrefs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/hash/fnv1a.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "dwg/convert/dwg_backend.h"
#include "dwg/convert/fallback_converters.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/xref_trace/xref_trace.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/parsed_dxf.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/sysinfo/host_facts.h"
#include "xref/reference_paths.h"
#include "xref/xref_path_index.h"
#include "xref/xref_path_resolution.h"
#include "xref/xref_traversal_guard.h"

namespace kv {
namespace {

// Atomic because scans on different threads draw numbers from it at the same time.
std::atomic<std::uint64_t> scanCounter{1};

// Used for messages, where a path that cannot be converted should still be printed and not end the
// import with an exception.
std::string portableOrNative(const std::filesystem::path& path) {
  try {
    return portablePathString(path);
  } catch (const std::exception&) {
    return path.native();
  }
}

// Lines past the limit are dropped; the report's counters are kept separately and go on counting.
void warn(DwgValidationReport* report, std::string line) {
  if (report != nullptr && report->warnings.size() < kDxfReportWarningLimit)
    report->warnings.push_back(std::move(line));
}

// Statuses without a node state of their own, such as AMBIGUOUS, end up as unresolved.
std::uint8_t unresolvedNodeState(XrefResolutionStatus status) {
  if (status == XrefResolutionStatus::MISSING) return kXrefNodeMissing;
  if (status == XrefResolutionStatus::CYCLE) return kXrefNodeCycle;
  return kXrefNodeUnresolved;
}

std::uint32_t addTreeNode(Document& document, std::uint32_t parent, const std::string& recorded,
                          const std::filesystem::path& resolved, std::uint8_t state, bool overlay) {
  return document.xrefTree.addNode(parent, recorded, resolved, state, overlay ? 1 : 0,
                                   Aabb2::empty(), {}, {}, 0, {}, 1, {});
}

// Never returns 0, which the caller relies on to advance its loop. With 8 workers and 3 requests
// the batch is 3; with a worker setting of 0 the processor count is used instead.
std::uint32_t scanBatchSize(const DwgImportOptions& options, std::size_t requests) {
  if (!options.parallelDecode) return 1;
  std::uint64_t size = options.decodeWorkers;
  if (size == 0) size = platform::usableProcessorCount();
  size = std::min<std::uint64_t>(size, requests);
  return size < 2 ? 1 : static_cast<std::uint32_t>(size);
}

// Deletes recursively and ignores file system errors, so pass it only a folder that this code
// created.
void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Finds, resolves and records the references of one host drawing; returns the admitted ones
// to scan, in discovery order.
std::vector<XrefScanRequest> discoverReferences(
    Document& document, const ParsedDxf& host, const std::filesystem::path& hostFolder,
    DwgValidationReport* report, std::uint32_t parentNodeId, XrefTraversalGuard& guard,
    const XrefResolutionOptions& context, std::uint32_t depth) {
  std::vector<XrefScanRequest> requests;
  for (const auto& [name, block] : host.blocks) {
    // Here break ends the whole level because the guard has refused to go on, while continue below
    // gives up one reference and moves to the next.
    if (guard.stopped()) break;
    if (!block.isXref) continue;
    if (report != nullptr) ++report->xrefsDiscovered;
    const std::string detail = "parent=" + std::to_string(parentNodeId) + " definition=" + name +
                               " mode=" + (block.isOverlay ? "OVERLAY" : "ATTACHMENT") +
                               " placements=1";
    if (!guard.admitPlacements(1, depth, detail)) break;

    const XrefResolution resolution = resolveXrefPath(block.xrefPath, hostFolder, context);
    if (report != nullptr)
      report->xrefSearchTrace.push_back(
          formatXrefResolutionTraceLine(name, block.xrefPath, hostFolder, resolution));
    if (resolution.status != XrefResolutionStatus::RESOLVED) {
      addTreeNode(document, parentNodeId, block.xrefPath, {},
                  unresolvedNodeState(resolution.status), block.isOverlay);
      if (resolution.status == XrefResolutionStatus::AMBIGUOUS) {
        if (report != nullptr) ++report->xrefsAmbiguous;
        warn(report, "Ambiguous Xref filename recovery blocked: " + block.xrefPath);
      } else {
        if (report != nullptr) ++report->xrefsMissing;
        warn(report,
             "Missing Xref: " + block.xrefPath + " (host " + portableOrNative(hostFolder) + ")");
      }
      continue;
    }

    const std::filesystem::path& resolved = resolution.resolvedPath;
    const std::string identity = sourceIdentityKey(resolved);
    // The identity is the key for cycle checks and the scan cache, so a reference without one is
    // recorded in the tree but not followed.
    if (identity.empty()) {
      addTreeNode(document, parentNodeId, block.xrefPath, resolved, kXrefNodeUnresolved,
                  block.isOverlay);
      if (report != nullptr) ++report->xrefsLoadFailed;
      warn(report, "Xref identity unavailable: " + portableOrNative(resolved));
      continue;
    }
    // Catches a drawing that leads back to one still being expanded, as when A refers to B and B
    // to A. The node is still added, so the tree shows where the loop was cut.
    if (guard.isOnAncestry(identity)) {
      addTreeNode(document, parentNodeId, block.xrefPath, resolved, kXrefNodeCycle,
                  block.isOverlay);
      guard.traceCycle(identity, depth + 1, detail);
      if (report != nullptr) {
        report->xrefLoadTrace.push_back(
            formatXrefLoadTraceLine(name, resolved, "CYCLE_BLOCKED", 0, 0));
        ++report->xrefsCycles;
      }
      warn(report, "Xref cycle blocked: " + identity);
      continue;
    }
    if (!guard.admitAsset(identity, depth + 1, detail)) break;
    const std::uint32_t node = addTreeNode(document, parentNodeId, block.xrefPath, resolved,
                                           kXrefNodeLoaded, block.isOverlay);
    if (report != nullptr) ++report->xrefsResolved;
    if (node == 0) {
      if (report != nullptr) ++report->xrefsCycles;
      break;
    }
    // Overlays are queued as well, but the caller neither scans nor expands them, so they remain
    // leaves in the tree.
    requests.push_back({node, identity, resolved, block.xrefPath, block.isOverlay, detail});
  }
  return requests;
}

}  // namespace

// On success dxfPath names a file ready to parse. For a DXF it is the input path itself; for a DWG
// it is a new file in a request folder that the caller must remove. On failure the error text, if
// wanted, gives the reason.
bool convertNestedXrefToDxf(const std::filesystem::path& path, std::filesystem::path& dxfPath,
                            std::string* error) {
  const std::string extension = asciiUpperCopy(path.extension().string());
  if (extension == ".DXF") {
    dxfPath = path;
    return true;
  }
  if (extension != ".DWG") {
    if (error != nullptr) *error = "nested xref is not DWG/DXF: " + portableOrNative(path);
    return false;
  }
  switch (selectDwgBackend()) {
    case kDwgBackendBridge:
      if (error != nullptr)
        *error = "nested DWG Xref direct-scan is not implemented in the current direct-scan path";
      return false;
    case kDwgBackendDwgread:
      break;
    default:
      if (error != nullptr) *error = "no DWG backend available to inspect nested xref";
      return false;
  }
  // A private request folder of its own, so no other user can guess or replace the output.
  std::filesystem::path folder;
  try {
    folder = WorkspaceSandbox::createRequestDirectory();
  } catch (const std::exception& failure) {
    if (error != nullptr) *error = failure.what();
    return false;
  }
  const std::uint64_t hash = fnv1a64(canonicalPathKey(path));
  // The counter keeps names apart even when the same drawing is converted twice and the path hash
  // is equal.
  dxfPath = folder / ("kalvenor_xref_scan_" + std::to_string(hash) + "_" +
                      std::to_string(scanCounter.fetch_add(1)) + ".dxf");
  if (convertDwgWithDwgreadShell(findDwgread(), path, dxfPath, error)) return true;
  // The folder goes too, since a failed conversion may leave partial output and the caller gets no
  // path with which to clean up.
  removeQuietly(folder);
  dxfPath.clear();
  return false;
}

// Runs on a worker thread when the batch is parallel, so it keeps its state local and returns
// everything by value. A null parsed pointer means failure, with the reason in the error text.
XrefScanResult scanNestedXref(const std::filesystem::path& path) {
  std::filesystem::path dxfPath;
  std::string error;
  if (!convertNestedXrefToDxf(path, dxfPath, &error)) return {nullptr, error};
  auto parsed = std::make_shared<ParsedDxf>();
  const bool ok = parseDxfSections(dxfPath, *parsed, &error);
  // The comparison protects the user's files: for a DXF reference dxfPath is the drawing itself,
  // and removing its parent would delete the folder it lives in. Cleanup comes before the result
  // check so a failed parse also leaves nothing behind.
  if (dxfPath != path) removeQuietly(dxfPath.parent_path());
  if (!ok) return {nullptr, error};
  return {std::move(parsed), {}};
}

// Handles one level and calls itself for each scanned child with depth + 1. The guard, path index
// and cache are shared by the whole walk.
void resolveXrefsRecursive(Document& document, const ParsedDxf& host,
                           const std::filesystem::path& hostFolder, const DwgImportOptions& options,
                           DwgValidationReport* report, std::uint32_t parentNodeId,
                           XrefTraversalGuard& guard, XrefPathIndex& pathIndex, std::uint32_t depth,
                           XrefScanCache& cache) {
  if (!options.resolveXrefs || guard.stopped()) return;
  const XrefResolutionOptions context = xrefResolutionContext(options, pathIndex);

  const std::vector<XrefScanRequest> requests =
      discoverReferences(document, host, hostFolder, report, parentNodeId, guard, context, depth);
  if (requests.empty() || guard.stopped()) return;

  const std::uint32_t batch = scanBatchSize(options, requests.size());
  // Five requests with a batch of 2 are taken as 0-1, 2-3 and 4. Each batch is scanned and
  // expanded before the next starts, so later batches can find drawings that nested levels have
  // already cached.
  for (std::size_t begin = 0; begin < requests.size() && !guard.stopped(); begin += batch) {
    const std::size_t end = std::min(requests.size(), begin + batch);
    std::vector<std::pair<const XrefScanRequest*, std::future<XrefScanResult>>> launched;
    // The cache is filled only after launching ends, so this set is what stops two references to
    // one drawing in the same batch from being scanned twice.
    std::unordered_set<std::string> launchedIdentities;
    for (std::size_t i = begin; i < end; ++i) {
      const XrefScanRequest& request = requests[i];
      if (request.overlay || cache.contains(request.identity) ||
          launchedIdentities.contains(request.identity))
        continue;
      // Stops further launches only; scans already started are still collected below.
      if (!guard.traceLoad(request.identity, depth + 1, request.detail)) break;
      launchedIdentities.insert(request.identity);
      // A deferred task runs inside get() on this thread, so a batch of 1 starts no threads and
      // shares the same code path.
      const auto policy = batch < 2 ? std::launch::deferred : std::launch::async;
      launched.emplace_back(&request, std::async(policy, scanNestedXref, request.resolvedPath));
    }
    // Results are taken in launch order, not in order of completion, so the trace and warnings
    // come out in the same order whichever scan finishes first.
    for (auto& [request, task] : launched) {
      XrefScanResult result = task.get();
      if (result.parsed) {
        if (report != nullptr)
          report->xrefLoadTrace.push_back(
              formatXrefLoadTraceLine(request->recordedPath, request->resolvedPath, "LOADED",
                                      result.parsed->records.size(), result.parsed->blocks.size()));
        cache.emplace(request->identity, std::move(result.parsed));
      } else {
        if (report != nullptr) {
          ++report->xrefsLoadFailed;
          report->xrefLoadTrace.push_back(formatXrefLoadTraceLine(
              request->recordedPath, request->resolvedPath, "LOAD_FAILED", 0, 0));
        }
        warn(report, "Xref resolved but nested scan skipped: " +
                         portableOrNative(request->resolvedPath) + " (" + result.error + ")");
      }
    }
    for (std::size_t i = begin; i < end && !guard.stopped(); ++i) {
      const XrefScanRequest& request = requests[i];
      if (request.overlay) continue;
      const auto cached = cache.find(request.identity);
      // No cache entry here means the scan failed or was not launched, so there is nothing to
      // descend into.
      if (cached == cache.end()) continue;
      if (!guard.traceExpandOnceSkip(request.identity, depth + 1, request.detail)) continue;
      if (!guard.traceCycle(request.identity, depth + 1, request.detail)) continue;
      // Holds its own share of the parsed drawing, because the recursive call adds to the cache
      // and this code should not depend on the iterator meanwhile.
      const std::shared_ptr<const ParsedDxf> child = cached->second;
      // The child's folder becomes the host folder, so its references are resolved from where it
      // lies, and its node becomes their parent.
      resolveXrefsRecursive(document, *child, request.resolvedPath.parent_path(), options, report,
                            request.nodeId, guard, pathIndex, depth + 1, cache);
      // Must follow the child's walk: the identity has to count as an ancestor while its
      // references are examined, and no longer once its siblings are.
      guard.leave(request.identity);
    }
  }
}

}  // namespace kv
