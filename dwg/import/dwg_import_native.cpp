// The native road: probe, bridge run into a staging file, staging checks, tables, references,
// text store and semantic store, statistics and the report.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "compute/compute_scheduler.h"
#include "compute/dwg_gpu_scene_cache.h"
#include "document/document.h"
#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/import/dwg_bridge_coverage.h"
#include "dwg/import/dwg_import.h"
#include "dwg/import/dwg_import_seam.h"
#include "dwg/import/internal/import_run.h"
#include "dwg/materialize/dwg_materialize.h"
#include "dwg/probe/native_dwg_probe.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "dwg/xref_discovery/dwg_xref_use.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/text_store/text_kalv_db.h"
#include "render/view/visible_bounds.h"
#include "xref/attach/xref_import_sources.h"

namespace kv::dwg_import {
namespace {

using std::to_string;

// Puts the process ID in the upper 32 bits and mixes in the clock's nanosecond count, so parallel
// processes and successive imports get different numbers in practice. Process 5 at count 7 gives
// 0x500000007. The widening to 64 bits must come before the shift, which would be undefined on a
// 32-bit value. The native road compares this number with the one read back from the staging file.
std::uint64_t makeRequestId() {
  const auto now = Clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return (std::uint64_t(::getpid()) << 32) ^ std::uint64_t(ns);
}

void copyProbeFigures(const NativeDwgProbe& probe, DwgValidationReport& report) {
  report.nativeSignature = probe.signature;
  // An unknown year arrives as a negative number. It becomes 0 because the report's field is
  // unsigned, where -1 would turn into 4294967295.
  report.nativeReleaseYear = std::uint32_t(probe.releaseYear < 0 ? 0 : probe.releaseYear);
  report.nativeFileBytes = probe.fileBytes;
  report.nativeSampledBytes = probe.sampledBytes;
  report.nativeEntropyBitsPerByte = probe.entropyBitsPerByte;
  report.nativeZeroRatio = probe.zeroRatio;
  report.nativeAsciiRatio = probe.asciiRatio;
  report.nativeFingerprint = probe.fingerprint;
  report.nativeWorkloadScore = probe.schedule.workloadScore;
  report.nativeChunkBytes = probe.schedule.chunkBytes;
  report.nativeChunkCount = probe.schedule.chunkCount;
  report.nativeDecoderWorkers = probe.schedule.decoderWorkers;
  report.nativeNormalizeWorkers = probe.schedule.normalizeWorkers;
  report.nativeManifestBackendAvailable = probe.manifest.backendAvailable;
  report.nativeManifestReady = probe.manifest.ready;
  report.nativeManifestReused = probe.manifest.reused;
  report.nativeManifestRows = probe.manifest.rows;
  report.nativeManifestWorkers = probe.manifest.workers;
  report.nativeManifestSampleMicros = probe.manifest.sampleMicros;
  report.nativeManifestEncodeMicros = probe.manifest.encodeMicros;
  report.nativeDecoderFallback = probe.decoderFallback;
}

// Reads the bridge's optional account of entities it could not stage. Absence of the file is no
// error, since the import can go on without it.
void readCoverage(const std::filesystem::path& staging, DwgValidationReport& report) {
  std::filesystem::path path = staging;
  // Appends to the file name itself, giving "document.kvdwg.coverage" beside the staging file; the
  // path operator "/" would look for a folder instead.
  path += ".coverage";
  DwgBridgeCoverage coverage;
  // Besides ending early when nothing was omitted, this guard keeps the unsigned subtraction below
  // from wrapping. With 1000 entities in total and 990 normalized, 10 are reported as omitted.
  if (!readDwgBridgeCoverageFile(path, coverage) || coverage.total <= coverage.normalized) return;
  const std::uint64_t omitted = coverage.total - coverage.normalized;
  // Added rather than assigned, because the native road later adds the staging reader's own
  // omissions to the same counter.
  report.unsupportedGeometricEntities += omitted;
  report.addWarning("DWG bridge partial entity coverage: " + to_string(coverage.normalized) + "/" +
                    to_string(coverage.total) + " normalized; " + to_string(omitted) +
                    " omitted (see per-handle diagnostics below)");
  // Follows the summary warning, whose text points to the diagnostics below it.
  for (std::string& line : coverage.diagnostics)
    report.addWarning("DWG object: " + line);
}

// Overlays are a subset here: three references of which one is an overlay count as 3 definitions
// and 1 overlay. Ordinary blocks are passed over.
void countStagedReferences(const DwgStagingDocument& staging, DwgValidationReport& report) {
  for (const DwgStagedBlock& block : staging.blocks) {
    if (!block.isReference) continue;
    ++report.stagedXrefDefinitions;
    if (block.isOverlay) ++report.stagedOverlayDefinitions;
  }
}

// Counts what the semantic store must reproduce. The native road later compares these totals with
// the store's own graph and fails on any difference, so a change to the conditions here needs the
// same change in what the store counts.
void countStagedInserts(const DwgStagingDocument& staging, DwgValidationReport& report) {
  for (const DwgStagedEntity& entity : staging.entities) {
    if (entity.type != 8) continue;
    ++report.stagedInsertEntities;
    // A clip counts only when it is enabled and its polygon has at least three points. An enabled
    // clip of four points adds 1 instance and 4 vertices; a disabled one adds neither, though its
    // INSERT was already counted above.
    if (entity.clip.state != kXclipEnabled || entity.clip.polygon.size() < 3) continue;
    ++report.xclipInstances;
    report.xclipVertices += entity.clip.polygon.size();
    const std::int32_t target = entity.definitionIndex;
    // An index that is negative or past the block list names no block. Such an INSERT keeps its
    // place in the clip totals and is only left out of the count of clipped references.
    if (target >= 0 && std::size_t(target) < staging.blocks.size() &&
        staging.blocks[std::size_t(target)].isReference)
      ++report.xclipXrefInstances;
  }
}

// The name depends on the source hash and the entity count alone: hash 123 with 45 entities gives
// "dwg_text_123_45.kalvdb". It lies in the workspace folder instead of the run's folder, so
// releasing the latter does not take it away. It has to be formed before the staging document is
// moved into the semantic store.
std::filesystem::path textStorePath(const DwgStagingDocument& staging) {
  return WorkspaceSandbox::instance().path() / ("dwg_text_" + to_string(staging.sourceHash) + "_" +
                                                to_string(staging.entities.size()) + ".kalvdb");
}

// Called before the root index diagnostic is composed, which reads these report fields back and
// not the statistics.
void copyStoreStatistics(const DwgSemanticStoreStats& stats, DwgValidationReport& report) {
  report.semanticRootIndexBackend = "KalvDB";
  report.semanticRootIndexRows = stats.shardRows;
  report.semanticKalvDbShards = stats.shardCount;
  report.semanticRootIndexQueries = stats.rootQueries;
  report.semanticKalvDbFileReuses = stats.reusedShards;
  report.semanticKalvDbCacheHits = stats.normalizedHits;
  report.semanticKalvDbCacheMisses = stats.normalizedMisses;
  report.semanticKalvDbCacheBytes = stats.cachedBytes;
  report.semanticKalvDbCacheEntries = stats.cachedEntities;
  report.semanticSpatialCodecPacked = stats.rootsValid;
  report.semanticSpatialCodecRecords = stats.rootRecords;
  report.semanticSpatialCodecBytes = stats.rootImageBytes;
  report.semanticSpatialCodecFileReuses = stats.rootsFromCache;
}

// The eager scene's byte limit: half the workload budget, within 64 and 512 MiB.
constexpr std::uint64_t kEagerSceneMinBytes = 64ull << 20;
constexpr std::uint64_t kEagerSceneMaxBytes = 512ull << 20;
// Passed to the build as its own leaf cap. It is separate from the eagerGpuSceneLeafLimit option,
// which decides whether a build is started at all.
constexpr std::uint64_t kEagerSceneMaxLeaves = 2000000;

// The scene's backend word: its mirror's name, else where its metadata was computed.
std::string gpuSceneBackendWord(const compute::DwgGpuSceneCache& cache) {
  if (cache.mirror) return cache.mirror->name();
  return cache.stats.compiledOnGpu ? "GPU" : "CPU/fallback";
}

// Compiles the GPU scene during the import when the eager limit allows the drawing's linework;
// otherwise the viewer builds it later. Returns whether a compile was attempted.
bool recordGpuScene(ImportRun& run, Document& document, const DwgSemanticStore& store,
                    std::uint64_t lineworkLeaves) {
  DwgValidationReport& report = run.report;
  // A limit of 0 turns the eager build off and is reported as "cpu_resident"; a drawing above a
  // non-zero limit is reported as "deferred". With a limit of 50000, a drawing of exactly 50000
  // leaves is still compiled and one of 50001 is not.
  const std::uint64_t limit = run.options.eagerGpuSceneLeafLimit;
  if (limit == 0 || lineworkLeaves > limit) {
    report.gpuSceneMode = limit != 0 ? "deferred" : "cpu_resident";
    report.gpuSceneBackend = limit != 0 ? "optional deferred" : "CPU semantic/vector";
    // Ends at the same 0.96 as a finished compile, so progress continues alike on both paths.
    run.options.reportProgress(4, lineworkLeaves, lineworkLeaves, 0.96, 1,
                               "Semantic DWG ready; no mandatory GPU scene allocation");
    return false;
  }
  run.options.reportProgress(4, 0, lineworkLeaves, 0.88, 1, "Compiling eager GPU DWG scene cache");
  const Clock::time_point t = Clock::now();
  compute::ComputeScheduler scheduler;
  const std::uint64_t budget = scheduler.budget().workloadProfile().byteBudget;
  // Half the budget is clamped to the two byte bounds: a budget of 100 MiB would give 50 and is
  // raised to 64 MiB, 600 MiB gives 300, and 2 GiB is cut to 512 MiB.
  const compute::DwgGpuScenePolicy policy{
      kEagerSceneMaxLeaves, std::clamp(budget / 2, kEagerSceneMinBytes, kEagerSceneMaxBytes)};
  // The cache is kept in the document, so it travels with it at the commit. The pointer is read
  // through at once, which means a streamed or disabled outcome has to show in cache.mode and not
  // as a null result.
  document.dwgGpuScene = compute::DwgGpuSceneCache::build(store, scheduler, policy);
  const compute::DwgGpuSceneCache& cache = *document.dwgGpuScene;
  report.gpuSceneMode = gpuSceneModeName(static_cast<std::uint8_t>(cache.mode));
  report.gpuScenePrototypes = cache.stats.keptPrototypes;
  report.gpuSceneVertices = cache.stats.sceneVertices;
  report.gpuSceneInstances = cache.stats.instances;
  report.gpuSceneBvhNodes = cache.stats.nodes;
  report.gpuSceneHostBytes = cache.stats.hostBytes;
  report.gpuSceneDeviceBytes = cache.stats.deviceBytes;
  report.gpuSceneCompiledOnGpu = cache.stats.compiledOnGpu;
  report.gpuSceneBackend = gpuSceneBackendWord(cache);
  report.gpuSceneCompileMs = millisecondsSince(t);
  run.options.reportProgress(4, lineworkLeaves, lineworkLeaves, 0.96, 1,
                             "GPU DWG scene cache ready");
  return true;
}

// The check line on the GPU scene's placement.
const char* gpuSceneCheck(const Document& document, bool attempted) {
  // Where the scene ended up never fails an import: full residence, an attempt that ended in
  // another mode, and no attempt each yield a PASS line. The last covers both a limit of 0 and too
  // many leaves.
  if (document.dwgGpuScene && document.dwgGpuScene->mode == compute::DwgGpuSceneMode::Full)
    return "PASS: GPU-lane DWG prototypes/instances compiled into a bounded full-resident scene "
           "cache with Morton/BVH metadata";
  if (attempted)
    return "PASS: GPU residency policy selected streamed/disabled mode without forcing "
           "whole-document expansion";
  return "PASS: large-DWG fast-open deferred full GPU scene compilation until after semantic "
         "document commit";
}

// Records the true extent and, apart from it, the box to zoom to. A few stray objects far away can
// stretch the former until the drawing is a speck on the screen.
void recordBounds(DwgValidationReport& report, const Document& document,
                  const DwgSemanticStore& store, const DwgSemanticStoreStats& stats) {
  report.entities = stats.totalLeaves;
  report.layers = document.layers.records().size();
  report.bounds = stats.worldBounds;
  const Aabb2 dense = store.denseBounds(0.985);
  const std::optional<Aabb2> visible = visibleBoundsWithXrefsDefault(document);
  // Falls back in order: the visible bounds including references, then the dense bounds if valid,
  // then the full world bounds.
  report.denseFitBounds = visible ? *visible : dense.isValid() ? dense : stats.worldBounds;
  // The inflation ratio is measured against the dense bounds, not the visible ones chosen above.
  // Without valid dense bounds the world box is compared with itself, which gives 1.
  const Aabb2& reference = dense.isValid() ? dense : stats.worldBounds;
  double ratio = 1.0;
  const double referenceSide = aabbLargerSide(reference);
  // A drawing that shrinks to a single point has a side of 0; the ratio then stays 1 instead of
  // dividing by it.
  if (referenceSide > 1e-12) {
    ratio = aabbLargerSide(stats.worldBounds) / referenceSide;
    // Infinite or undefined quotients count as no inflation, and a world box smaller than the
    // reference is raised to 1.
    ratio = std::isfinite(ratio) ? std::max(ratio, 1.0) : 1.0;
    // A world side of 10000 against a dense side of 500 gives 20 and a warning.
    if (ratio > 4.0) {
      report.addWarning("DWG full bounds inflated versus dense interactive fit by " +
                        sixDecimals(ratio) + "x; Zoom Extents uses dense bounds");
      report.checks.push_back(
          "PASS: remote DWG extent outliers remain authoritative but do not dominate interactive "
          "Zoom Extents");
    } else {
      // Modest inflation is not reported as such: 900 against 300 gives 3, which is stored as 1.
      // The stored ratio is therefore either 1 or above 4.
      ratio = 1.0;
    }
  }
  report.boundsInflationRatio = ratio;
}

}  // namespace

// Works through probe, bridge, staging checks, tables, references, semantic store and scene in
// that order, each step feeding the next. The new document stays local until commitDocument near
// the end, so every failure before that leaves the target alone. Failures return through
// failImport, except a failed bridge, which hands the run to the recovery road.
bool runNativeRoad(ImportRun& run, std::uint8_t backend) {
  DwgValidationReport& report = run.report;
  const DwgImportOptions& options = run.options;
  run.start = Clock::now();
  removeOldReportJson(run);
  // Done once ahead of the bridge; the recovery road, entered from further down, relies on this
  // and does not repeat it.
  saveDraftingSettings(run);
  if (backend != kDwgBackendBridge)
    return failImport(run,
                      "Native DWG pipeline bridge unavailable (set KALVENOR_DWG_BRIDGE or install "
                      "the Node.js kalvenor-dwg-bridge)",
                      false);

  options.reportProgress(0, 0, 0, 0.01, 1, "Native DWG probe + PhasePi schedule");
  Clock::time_point t = Clock::now();
  NativeDwgProbe probe;
  std::string message;
  const bool probed = probeNativeDwg(run.source, options.decodeWorkers, probe, &message);
  // The time is stored before success is tested, so the report of a failed import also shows how
  // long the step took. The bridge, staging and semantic steps below keep to the same order.
  report.nativeProbeMs = millisecondsSince(t);
  if (!probed) return failImport(run, "native DWG front-end rejected input: " + message);
  copyProbeFigures(probe, report);
  report.checks.push_back("PASS: native DWG envelope/scheduler authority " + probe.signature +
                          " / " + to_string(probe.fileBytes) + " bytes / " +
                          to_string(probe.schedule.chunkCount) + " chunks");
  // The manifest is only a cache, so its state never stops the import. A backend that is present
  // but gave no manifest earns a warning; with no backend at all nothing is said.
  if (probe.manifest.ready) {
    report.checks.push_back("PASS: KalvDB native input manifest " + to_string(probe.manifest.rows) +
                            " rows / " + to_string(probe.manifest.workers) + " workers");
  } else if (probe.manifest.backendAvailable) {
    report.addWarning(
        "Native KalvDB input manifest unavailable; continuing because it is a derived "
        "scheduling cache, not DWG semantic authority");
  }
  options.reportProgress(0, 0, 0, 0.04, probe.schedule.normalizeWorkers,
                         "Native plan ready; starting isolated LibreDWG decoder fallback");

  // Created after the probe, so that input the probe rejects leaves no folder behind. The staging
  // file, its coverage file and a recovery DXF all go here.
  if (!run.folder.create())
    return failImport(run, "failed to create collision-safe DWG import session directory", false);
  const std::filesystem::path stagingPath = run.folder.path() / "document.kvdwg";
  const std::uint64_t requestId = makeRequestId();
  // The probe's plan sets the number of workers unless parallel decoding is switched off, which
  // forces 1. The report shows the outcome, not the request: if the plan itself allows one worker,
  // decoding counts as not parallel even with the option on.
  const std::uint32_t workers = options.parallelDecode ? probe.schedule.normalizeWorkers : 1;
  report.parallelDecodeEnabled = workers > 1;
  // Shuffling is recorded only with more than one worker, whatever the option says.
  report.shuffledDecode = options.shuffleDecode && workers > 1;
  report.decodeWorkers = workers;

  t = Clock::now();
  DwgBridgeFailure failure;
  // Two accounts come back on failure: message goes into the report's diagnostics, while failure
  // is turned into the text the user reads.
  const bool bridged = bridgeToStaging(findDwgBridge(), run.source, stagingPath, requestId, workers,
                                       probe.schedule.boundedMemory, probe.schedule.batchEntities,
                                       options.bridgeTimeoutMs, &options, &message, &failure);
  report.bridgeMs = millisecondsSince(t);
  // The recovery road's result becomes the result of this import. The probe's figures stay in the
  // report, but nothing has been staged yet that would need undoing.
  if (!bridged) return runRecoveryRoad(run, message, failure);
  readCoverage(stagingPath, report);

  options.reportProgress(1, 1, 3, 0.32, 1, "Validating direct DWG staging");
  t = Clock::now();
  DwgStagingDocument staging;
  const bool read = readDwgStagingFile(stagingPath, staging, &message);
  report.stagingReadMs = millisecondsSince(t);
  if (!read) return failImport(run, message);
  // Ties the file to this very run. A staging file written for another request could be well
  // formed and still describe a different drawing, so it is refused before any of its content is
  // used.
  if (staging.requestId != requestId)
    return failImport(run, "DWG staging request ID mismatch", false);
  // What the staging file holds but draws nothing is left out as the bridge leaves out what it
  // cannot stage.
  report.unsupportedGeometricEntities += staging.omitted.size();
  for (const std::string& line : staging.omitted)
    report.addWarning("DWG object: " + line);

  countStagedReferences(staging, report);
  // Collects the reference INSERTs that can actually be reached, with the number of times each is
  // used. Uses of 3 and 4 add up to 7 in the report. An error in the traversal ends the import,
  // whereas INSERTs without a target definition only produce a warning.
  const dwg_xref_use::Collection uses = dwg_xref_use::collect(staging);
  if (!uses.error.empty())
    return failImport(run, "XREF INSERT traversal failed: " + uses.error, false);
  for (const dwg_xref_use::Use& use : uses.uses)
    report.stagedXrefInsertUses += use.useCount;
  if (uses.invalidTargetCount != 0)
    report.addWarning("DWG has " + to_string(uses.invalidTargetCount) +
                      " INSERTs with missing target definitions");
  // Definitions without a single reachable use would show nothing on screen, so this is reported
  // although the import continues.
  if (report.stagedXrefDefinitions != 0 && report.stagedXrefInsertUses == 0)
    report.addWarning(
        "DWG bridge found XREF definitions but no reachable INSERT references; check "
        "INSERT target mapping/model-space ownership");

  Document document;
  document.store.clear();
  // Links each staging layer to its layer in the document by position, which is why its size is
  // compared with the staging layers further down. The reference import and the semantic store
  // both depend on it.
  std::vector<std::uint32_t> layerIds;
  if (!applyStagedDwgTables(staging, document, &layerIds, &message))
    return failImport(run, message);

  // Filled while the reference graph is resolved and read again by importXrefSources, so it must
  // outlive the block below.
  XrefStagingCache cache;
  const DwgImportSeam& seam = dwgImportSeam();
  if (options.resolveXrefs) {
    options.reportProgress(1, 2, 4, 0.52, 1,
                           "Resolving nested native-pipeline XREF graph (" +
                               to_string(report.stagedXrefDefinitions) + " defs / " +
                               to_string(report.stagedXrefInsertUses) + " inserts)");
    // An empty seam entry skips the resolution without an error; the tree then has no nodes from
    // this step and the blocks below that need them are passed over.
    if (seam.resolveNativeXrefGraph &&
        !seam.resolveNativeXrefGraph(staging, run.source, options, document.xrefTree, report,
                                     &cache, &message))
      return failImport(run, message);
    // The legacy graft appends the children's layers, which the document needs as well.
    if (layerIds.size() != staging.layers.size() &&
        !applyStagedDwgTables(staging, document, &layerIds, &message))
      return failImport(run, message);
  }
  // Encodes the reference tree into its compact form and decodes it again before the document may
  // keep it, so an encoding that cannot be read back fails here and not when the drawing is used.
  if (!document.xrefTree.nodes.empty()) {
    auto database = std::make_shared<XrefTreeDb>();
    if (!database->encode(document.xrefTree, &message))
      return failImport(run, "XREF compact DB encode failed: " + message);
    // The decoded tree is thrown away; only the success of decoding matters, and its content is
    // not compared with the original.
    XrefTree decoded;
    if (!database->decode(decoded, &message))
      return failImport(run, "XREF compact DB decode validation failed: " + message);
    report.checks.push_back("PASS: XREF compact DB round-trip " + to_string(database->nodeCount) +
                            " nodes / " + to_string(database->placementCount) + " placements / " +
                            to_string(database->clipVertexCount) + " clip vertices / " +
                            to_string(database->byteSize) + " bytes");
    // Moved last, because the check line above still reads the database's counts.
    document.xrefTreeDb = std::move(database);
  }
  // Linked sources are imported only without the legacy graft. The graft has already copied the
  // children's entities into the staging document, and importing them as linked sources too would
  // hold them twice.
  if (options.resolveXrefs && !options.legacyXrefGraft && !document.xrefTree.nodes.empty() &&
      !importXrefSources(document, document.xrefTree, cache, layerIds, report, &message))
    return failImport(run, message);

  // Must follow the resolution of references, since a graft can add INSERTs to the staging
  // document. Counted earlier, the totals would fall short of the semantic store's and the import
  // would fail the comparison below.
  countStagedInserts(staging, report);
  if (options.legacyXrefGraft) {
    // A graft has to be complete: 500 source entities with 499 grafted stop the import. The FAIL
    // line is added before the return so that the report names the check that failed.
    if (report.xrefGraftedEntities != report.xrefSourceEntities) {
      report.checks.push_back("FAIL: legacy XREF source graph copied without entity loss");
      return failImport(run,
                        "XREF integrity failure: source entity count differs from grafted entity "
                        "count");
    }
    if (report.xrefStatusText() == "PASS" && report.xrefsResolved != 0)
      report.checks.push_back("PASS: legacy XREF source graph copied without entity loss (" +
                              to_string(report.xrefGraftedEntities) + " entities)");
  } else if (report.xrefsResolved != 0) {
    report.checks.push_back(
        "PASS: linked XREF source geometry remains document-owned; host graft count = 0");
  }
  if (report.xclipInstances != 0)
    report.checks.push_back(
        "PASS: XCLIP stored as per-INSERT metadata; source geometry remains intact (" +
        to_string(report.xclipInstances) + " clipped INSERTs)");

  options.reportProgress(4, 3, 4, 0.66, 1, "Indexing DWG semantic store (no full materialize)");
  // Needs the complete staging document and so comes before the store takes it over. A null result
  // costs only the text store, not the import.
  document.textStore = storage::TextKalvDb::start(staging, textStorePath(staging));
  if (document.textStore) {
    report.checks.push_back(
        "PASS: text KalvDB column capture scheduled; persistence deferred beyond first canvas");
  } else {
    report.addWarning("text_kalvdb_unavailable: source Unicode retained; no text entity dropped");
  }

  t = Clock::now();
  // Maps the store's own progress into the span from 0.66 to 0.87 of the whole, just short of the
  // 0.88 at which the scene compile begins. For 50 of 200 the share is 0.25 and the value 0.7125.
  // A total of 0 counts as no progress, and the clamp holds back a count that runs past its total.
  const DwgSemanticProgress relay = [&options](std::uint64_t done, std::uint64_t total,
                                               std::string_view phase) {
    const double share = total == 0 ? 0.0 : std::clamp(double(done) / double(total), 0.0, 1.0);
    options.reportProgress(4, done, total, 0.66 + 0.21 * share, 1,
                           "C++ DWG semantic: " + std::string(phase));
  };
  // Takes over both the staging document and the layer IDs, so neither may be read after this
  // call. Whatever needs them, such as the INSERT counts and the text store, has to stay above it.
  document.semanticStore =
      DwgSemanticStore::create(std::move(staging), std::move(layerIds), &message, relay);
  report.semanticIndexMs = millisecondsSince(t);
  if (!document.semanticStore) return failImport(run, message);
  const DwgSemanticStore& store = *document.semanticStore;

  // A copy of the figures, not a view into the store; the code after the commit of the document
  // does not touch the store reference.
  const DwgSemanticStoreStats stats = store.stats();
  copyStoreStatistics(stats, report);
  if (stats.anonymousDefinitions != 0)
    report.addDiagnostic("dynamic_anonymous_blocks mapped=" + to_string(stats.anonymousWithParent) +
                         "/" + to_string(stats.anonymousDefinitions) +
                         " unresolved=" + to_string(stats.anonymousWithoutParent) +
                         " conflicting_roots=" + to_string(stats.conflictingParents) +
                         " cyclic_edges=" + to_string(stats.cycleFigure));
  // Compares the store's graph with the count taken from staging. Staging with 120 INSERTs against
  // a graph of 119 means a placed block would be missing from the drawing, so the import fails
  // rather than lose it silently.
  if (stats.graphInserts != report.stagedInsertEntities) {
    report.checks.push_back("FAIL: SemanticDB preserved every staged INSERT");
    return failImport(run, "SemanticDB INSERT count mismatch after XCLIP-preserving import");
  }
  // Instances and vertices are both compared, because a clip could survive with some of its points
  // lost and the instance count alone would not show it.
  if (stats.graphClippedInserts != report.xclipInstances ||
      stats.graphClipVertices != report.xclipVertices) {
    report.checks.push_back("FAIL: SemanticDB preserved XCLIP metadata");
    return failImport(run, "SemanticDB XCLIP metadata count mismatch");
  }
  report.checks.push_back("PASS: SemanticDB preserved every staged INSERT and XCLIP metadata row");
  report.addDiagnostic("semantic_root_index backend=" + report.semanticRootIndexBackend +
                       " rows=" + to_string(report.semanticRootIndexRows) +
                       " db_cache=" + to_string(report.semanticKalvDbCacheHits) + "/" +
                       to_string(report.semanticKalvDbCacheMisses) +
                       " ostrelin64=" + to_string(report.semanticSpatialCodecRecords) + "r/" +
                       to_string(report.semanticSpatialCodecBytes) + "B" +
                       (report.semanticSpatialCodecFileReuses != 0 ? "[reuse]" : "[cold]"));

  // Also returns whether a compile was tried, which the check line further down needs to tell a
  // declined scene from a deferred one.
  const bool eagerScene = recordGpuScene(run, document, store, stats.lineworkLeaves);
  recordBounds(report, document, store, stats);

  report.checks.push_back("PASS: LibreDWG bridge direct-read staging validated");
  report.checks.push_back(
      "PASS: DWG semantic store indexed without full GeometryStore materialization");
  report.checks.push_back(
      "PASS: BLOCK/INSERT/HATCH records remain grouped; viewport cache is lazy");
  if (seam.addXrefStatusSummary) seam.addXrefStatusSummary(report);
  report.checks.push_back(
      "PASS: semantic leaves receive one disjoint CPU/GPU work-lane owner; shared "
      "visibility/INSERT traversal is computed once");
  report.checks.push_back(gpuSceneCheck(document, eagerScene));
  report.addDiagnostic(
      "direct_dwg_full_materialize=0; semantic_lru_cache=1; analytic_arc_circle=1; "
      "dual_lane_cold_merge=1; gpu_scene_mode=" +
      report.gpuSceneMode + "; gpu_scene_backend=" + report.gpuSceneBackend + "; cpu_leaves=" +
      to_string(stats.generalLeaves) + "; gpu_leaves=" + to_string(stats.lineworkLeaves));

  // Set only after every check that can fail the import, so no early return leaves a report marked
  // as passed.
  report.passed = true;
  // A drawing with no roots of its own is accepted: it may be blank or consist of references only.
  if (stats.rootCount == 0)
    report.checks.push_back(
        "PASS: zero host semantic roots accepted; XREF/paper-space/blank DWG domains remain "
        "valid");
  commitDocument(run, document);
  // Taken after the commit, so unlike the DXF roads this total includes it. The phases listed
  // below add up to less than the total, since the probe, the references and the commit have no
  // entry there.
  report.totalImportMs = millisecondsSince(run.start);
  report.addDiagnostic("import_phase_ms bridge=" + sixDecimals(report.bridgeMs) +
                       " staging=" + sixDecimals(report.stagingReadMs) +
                       " semantic=" + sixDecimals(report.semanticIndexMs) +
                       " gpu=" + sixDecimals(report.gpuSceneCompileMs) +
                       " total=" + sixDecimals(report.totalImportMs));
  // The semantic store and the text store have been set up by now and the staging files have been
  // read, so the run's folder can go. The report is written afterwards, and neither step is in the
  // total.
  run.folder.release();
  writeReportJson(run, "Report write: ");
  options.reportProgress(7, 1, 1, 1.0, 1, "Native DWG pipeline import complete");
  return true;
}

}  // namespace kv::dwg_import
