// Status words and the one-line summary of a DWG validation report.
#include "dwg/validation/dwg_validation_report.h"

#include "dwg/validation/internal/report_numbers.h"

namespace kv {
namespace {

using validation_internal::formatDouble;
using validation_internal::formatUnsigned;

// Short names for the two number formats, as summaryText uses them dozens of times.
std::string u(std::uint64_t value) {
  return formatUnsigned(value);
}
std::string d(double value) {
  return formatDouble(value, 6);
}

}  // namespace

// With 127 warnings held one more fits; from 128 on the text is dropped silently and the earliest
// ones stay.
void DwgValidationReport::addWarning(std::string warning) {
  if (warnings.size() < kMaxWarnings) warnings.push_back(std::move(warning));
}

// Same limit as for warnings but counted on its own list, so a flood of diagnostics can't crowd
// out what the user should see.
void DwgValidationReport::addDiagnostic(std::string line) {
  if (diagnostics.size() < kMaxWarnings) diagnostics.push_back(std::move(line));
}

// Judges by the counters alone. With 3 discovered and 3 missing the result is FAIL; with 3
// discovered, 2 resolved and 1 missing it is PARTIAL.
std::string DwgValidationReport::xrefStatusText() const {
  if (xrefsDiscovered == 0) return "NONE";
  // A traversal stopped by its budget counts as a fault, so 5 of 5 resolved with one such stop is
  // PARTIAL. Skipped repeats and cycle skips are not added.
  const std::uint64_t faults =
      xrefsMissing + xrefsLoadFailed + xrefsCycles + xrefsAmbiguous + xrefTraversalBudgetStops;
  // Both tests are needed: references that were discovered but counted neither as resolved nor as
  // a fault must not yield PASS.
  if (faults == 0 && xrefsResolved == xrefsDiscovered) return "PASS";
  return xrefsResolved > 0 ? "PARTIAL" : "FAIL";
}

// The checks run from worst to mildest and the first that applies decides. FAIL comes only from
// passed being false; every later finding lowers the result to PARTIAL at most.
std::string DwgValidationReport::statusText() const {
  if (!passed) return "FAIL";
  if (compatibilityRecoveryUsed) return "PARTIAL";
  const std::string xref = xrefStatusText();
  // Even when no reference could be loaded the drawing itself was imported, so a reference FAIL
  // counts as PARTIAL here. NONE and PASS change nothing.
  if (xref == "PARTIAL" || xref == "FAIL") return "PARTIAL";
  // Only unsupported entities with geometry matter for the status; the wider unsupportedEntities
  // count appears just in the summary and the JSON.
  if (unsupportedGeometricEntities > 0 || quarantinedEntities > 0) return "PARTIAL";
  return "PASS";
}

// Takes the counters as they are now and appends a line on each call, so it belongs after the
// references are settled, and once per import.
void DwgValidationReport::addXrefStatusSummary() {
  if (xrefsDiscovered == 0) return;
  checks.push_back(xrefStatusText() + ": Xref resolution/load status " + u(xrefsResolved) + "/" +
                   u(xrefsDiscovered) + " resolved, " + u(xrefsMissing) + " missing, " +
                   u(xrefsLoadFailed) + " load-failed, " + u(xrefsCycles) + " cyclic, " +
                   u(xrefsAmbiguous) + " ambiguous, guard=" + xrefTraversalStopReason);
}

// Builds one line of space-separated name=value groups, where a letter after a number names what
// is counted, as in 4w for workers.
std::string DwgValidationReport::summaryText() const {
  std::string s = statusText();
  s += " backend=" + backend + " entities=" + u(entities) + " layers=" + u(layers);
  // The std::string around the first literal is required: two literals or a literal and a ?: of
  // literals can't be joined with +.
  s += std::string(" compatibilityRecovery=") + (compatibilityRecoveryUsed ? "yes" : "no");
  s += " cache(blocks=" + u(blockDefinitions) + "/" + u(blockInserts) + ",line=" + u(lines) +
       ",poly=" + u(polylines) + ",curve=" + u(curves) + ")";
  s += " properties=" + u(propertyRows) + "/" + u(propertyWorkingSetBytes) + "B";
  s += " L3=" + u(detectedL3Bytes) + "B" + (propertyWorkingSetFitsL3 ? "[fit]" : "[stream]");
  // A report with its default values gives NUMA=off/1n/1s, one node and one shard.
  s += std::string(" NUMA=") + (numaEnabled ? "on" : "off") + "/" + u(numaNodes) + "n/" +
       u(numaShards) + "s";
  s += std::string(" decode=") + (parallelDecodeEnabled ? "parallel" : "serial") + "/" +
       u(decodeWorkers) + "w/" + u(decodeJobs) + "j" + (shuffledDecode ? "[shuffle]" : "");
  // An empty backend name is shown as none, so the parts between the slashes keep their places.
  s += " gpuScene=" + gpuSceneMode + "/" + (gpuSceneBackend.empty() ? "none" : gpuSceneBackend) +
       "/" + u(gpuScenePrototypes) + "p/" + u(gpuSceneVertices) + "v/" + u(gpuSceneInstances) + "i";
  s += " native=" + nativeSignature + "/" + u(nativeFileBytes) + "B/" + u(nativeChunkCount) + "c/" +
       u(nativeNormalizeWorkers) + "w" + (nativeDecoderFallback ? "[fallback]" : "[native]");
  s += std::string(" nativeKalvDB=") + (nativeManifestReady ? "ready" : "off") + "/" +
       u(nativeManifestRows) + "r" + (nativeManifestReused ? "[reuse]" : "");
  s += " semanticIndex=" + semanticRootIndexBackend + "/" + u(semanticRootIndexRows) + "r/" +
       u(semanticKalvDbShards) + "s";
  s += std::string(" ostrelin64=") + (semanticSpatialCodecPacked ? "on" : "off") + "/" +
       u(semanticSpatialCodecRecords) + "r/" + u(semanticSpatialCodecBytes) + "B";
  s += " phaseMs(native=" + d(nativeProbeMs) + ",bridge=" + d(bridgeMs) +
       ",stage=" + d(stagingReadMs) + ",semantic=" + d(semanticIndexMs) +
       ",gpu=" + d(gpuSceneCompileMs) + ",total=" + d(totalImportMs) + ")";
  s += " xrefStage=" + u(stagedXrefDefinitions) + "d/" + u(stagedXrefInsertUses) +
       "i overlay=" + u(stagedOverlayDefinitions);
  s += " xref=" + xrefStatusText() + ":" + u(xrefsResolved) + "/" + u(xrefsDiscovered) +
       " resolved missing=" + u(xrefsMissing) + " loadFailed=" + u(xrefsLoadFailed) +
       " cycles=" + u(xrefsCycles) + " ambiguous=" + u(xrefsAmbiguous);
  s += " xrefGuard=" + xrefTraversalStopReason + "/" + u(xrefTraversalUniqueAssets) + "a/" +
       u(xrefTraversalPlacementUses) + "p/" + u(xrefTraversalLoads) + "l/" +
       u(xrefTraversalDeepestDepth) + "d";
  s += " xclip=" + u(xclipInstances) + "i/" + u(xclipVertices) +
       "v xrefClip=" + u(xclipXrefInstances);
  s += " graft=" + u(xrefGraftedEntities) + "/" + u(xrefSourceEntities);
  s += " quarantined=" + u(quarantinedEntities) + " unsupported=" + u(unsupportedEntities);
  s += " fitInflation=" + d(boundsInflationRatio) + "x functionMax=" + d(functionMaxErrorMm) + "mm";
  return s;
}

}  // namespace kv
