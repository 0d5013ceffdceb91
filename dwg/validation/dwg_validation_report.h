// The validation report of one DWG or DXF import: counters, timings, reference results, checks
// and warnings, with its status words, one-line summary and JSON file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/aabb2.h"

namespace kv {

struct DwgValidationReport {
  // Warnings a writer adds at most; later ones are dropped while counters still change.
  static constexpr std::size_t kMaxWarnings = 128;

  bool passed = false;
  bool compatibilityRecoveryUsed = false;
  std::uint8_t backendCode = 0;  // not written to the JSON
  std::string backend;
  std::filesystem::path source;
  std::filesystem::path canonicalDxf;
  std::uint64_t entities = 0;
  std::uint64_t layers = 0;
  std::uint64_t blocksFlattened = 0;
  std::uint64_t blockInstancesPreserved = 0;
  std::uint64_t blockLeavesMaterialized = 0;
  std::uint64_t blockCompositions = 0;
  std::uint64_t unsupportedEntities = 0;
  std::uint64_t unsupportedGeometricEntities = 0;
  std::uint64_t quarantinedEntities = 0;
  std::uint64_t blockDefinitions = 0;
  std::uint64_t blockInserts = 0;
  std::uint64_t lines = 0;
  std::uint64_t points = 0;
  std::uint64_t polylines = 0;
  std::uint64_t curves = 0;
  std::uint64_t annotations = 0;
  std::uint64_t surfaces = 0;
  std::uint64_t deferred = 0;
  std::uint64_t propertyRows = 0;
  std::uint64_t propertyWorkingSetBytes = 0;
  std::uint64_t detectedL3Bytes = 0;
  bool propertyWorkingSetFitsL3 = false;
  bool numaEnabled = false;
  std::uint32_t numaNodes = 1;
  std::uint32_t numaShards = 1;
  bool parallelDecodeEnabled = false;
  bool shuffledDecode = false;
  std::uint32_t decodeWorkers = 1;
  std::uint64_t decodeJobs = 0;
  std::string gpuSceneMode = "disabled";
  std::string gpuSceneBackend;
  std::uint64_t gpuScenePrototypes = 0;
  std::uint64_t gpuSceneVertices = 0;
  std::uint64_t gpuSceneInstances = 0;
  std::uint64_t gpuSceneBvhNodes = 0;
  std::uint64_t gpuSceneHostBytes = 0;
  std::uint64_t gpuSceneDeviceBytes = 0;
  bool gpuSceneCompiledOnGpu = false;
  double nativeProbeMs = 0.0;
  std::string nativeSignature;
  std::uint32_t nativeReleaseYear = 0;
  std::uint64_t nativeFileBytes = 0;
  std::uint64_t nativeSampledBytes = 0;
  double nativeEntropyBitsPerByte = 0.0;
  double nativeZeroRatio = 0.0;
  double nativeAsciiRatio = 0.0;
  std::uint64_t nativeFingerprint = 0;
  std::uint64_t nativeWorkloadScore = 0;
  std::uint64_t nativeChunkBytes = 0;
  std::uint64_t nativeChunkCount = 0;
  std::uint32_t nativeDecoderWorkers = 1;
  std::uint32_t nativeNormalizeWorkers = 1;
  bool nativeManifestBackendAvailable = false;
  bool nativeManifestReady = false;
  bool nativeManifestReused = false;
  std::uint64_t nativeManifestRows = 0;
  std::uint32_t nativeManifestWorkers = 1;
  std::uint64_t nativeManifestSampleMicros = 0;
  std::uint64_t nativeManifestEncodeMicros = 0;
  bool nativeDecoderFallback = true;
  double bridgeMs = 0.0;
  double stagingReadMs = 0.0;
  double semanticIndexMs = 0.0;
  std::string semanticRootIndexBackend = "KalvDB";
  std::uint64_t semanticRootIndexRows = 0;
  std::uint32_t semanticKalvDbShards = 0;
  std::uint64_t semanticRootIndexQueries = 0;
  std::uint64_t semanticKalvDbFileReuses = 0;
  std::uint64_t semanticKalvDbCacheHits = 0;
  std::uint64_t semanticKalvDbCacheMisses = 0;
  std::uint64_t semanticKalvDbCacheBytes = 0;
  std::uint64_t semanticKalvDbCacheEntries = 0;
  bool semanticSpatialCodecPacked = false;
  std::uint64_t semanticSpatialCodecRecords = 0;
  std::uint64_t semanticSpatialCodecBytes = 0;
  std::uint64_t semanticSpatialCodecFileReuses = 0;
  double gpuSceneCompileMs = 0.0;
  double totalImportMs = 0.0;
  std::uint64_t stagedXrefDefinitions = 0;
  std::uint64_t stagedOverlayDefinitions = 0;
  std::uint64_t stagedXrefInsertUses = 0;
  std::uint64_t xrefsDiscovered = 0;
  std::uint64_t xrefsResolved = 0;
  std::uint64_t xrefsMissing = 0;
  std::uint64_t xrefsLoadFailed = 0;
  std::uint64_t xrefsCycles = 0;
  std::uint64_t xrefsAmbiguous = 0;
  std::uint64_t xrefTraversalUniqueAssets = 0;
  std::uint64_t xrefTraversalPlacementUses = 0;
  std::uint64_t xrefTraversalLoads = 0;
  std::uint64_t xrefTraversalRepeatedExpansionSkips = 0;
  std::uint64_t xrefTraversalCycleSkips = 0;
  std::uint64_t xrefTraversalBudgetStops = 0;
  std::string xrefPathIndexBackend = "NONE";
  std::uint64_t xrefPathIndexRows = 0;
  std::uint64_t xrefPathIndexQueries = 0;
  double xrefPathIndexBuildMs = 0.0;
  std::uint32_t xrefTraversalDeepestDepth = 0;
  std::string xrefTraversalStopReason = "NONE";
  std::uint64_t stagedInsertEntities = 0;
  std::uint64_t xclipInstances = 0;
  std::uint64_t xclipXrefInstances = 0;
  std::uint64_t xclipVertices = 0;
  std::uint64_t xrefSourceEntities = 0;
  std::uint64_t xrefGraftedEntities = 0;
  std::uint64_t functionPrimitives = 0;
  std::uint64_t functionSamples = 0;
  double functionMaxErrorMm = 0.0;
  double functionRmsErrorMm = 0.0;
  double phaseRoundTripMaxErrorMm = 0.0;
  std::uint64_t sourceFunctionHash = 0;
  std::uint64_t importedFunctionHash = 0;
  Aabb2 bounds;
  Aabb2 denseFitBounds;  // what Zoom Extents fits
  double boundsInflationRatio = 1.0;
  std::vector<std::string> xrefSearchTrace;
  std::vector<std::string> xrefLoadTrace;
  std::vector<std::string> xrefTraversalTrace;
  // What the person who opened the drawing should know of it.
  std::vector<std::string> warnings;
  // How the import went inside, for whoever looks into it: timings, index figures, the
  // decoder's own failure lines. Kept in the report, never shown as warnings.
  std::vector<std::string> diagnostics;
  std::vector<std::string> checks;  // each begins with "PASS: ", "FAIL: " or "WARN: "

  // Appends the warning while fewer than kMaxWarnings are held.
  void addWarning(std::string warning);
  // Appends the diagnostic line while fewer than kMaxWarnings are held.
  void addDiagnostic(std::string line);
  // "NONE", "PASS", "PARTIAL" or "FAIL".
  std::string xrefStatusText() const;
  // "PASS", "PARTIAL" or "FAIL".
  std::string statusText() const;
  std::string summaryText() const;
  // Appends the reference status line to checks once any reference was discovered.
  void addXrefStatusSummary();
  // Writes the report as JSON beside the target and moves it into place, so a reader never
  // sees half a file. The report itself is never changed.
  bool writeJson(const std::filesystem::path& target, std::string* reason = nullptr) const;
};

// Appends `"key": {...}` for a usable box, `"key": null` otherwise.
void writeBoundsJson(std::string& out, std::string_view key, const Aabb2& box);

}  // namespace kv
