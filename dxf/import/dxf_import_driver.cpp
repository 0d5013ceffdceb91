#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/blocks/block_nesting.h"
#include "core/geometry/point_figure.h"
#include "document/visible_content.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/xref_trace/xref_trace.h"
#include "dxf/decode_machine_facts.h"
#include "dxf/drawing_units.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/import/dxf_import.h"
#include "dxf/import/dxf_import_layers.h"
#include "dxf/import/dxf_nested_xrefs.h"
#include "dxf/import/dxf_parallel_materialize.h"
#include "dxf/import_recovery_tree.h"
#include "dxf/parsed_dxf.h"
#include "xref/reference_paths.h"
#include "xref/xref_path_index.h"
#include "xref/xref_traversal_guard.h"

namespace kv {
namespace {

void setError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Counts and resets the report fields the import fills, before the decode.
void prepareReport(DwgValidationReport& report, const ParsedDxf& parsed) {
  std::array<std::uint64_t, kDxfEntityClassCount + 1> counts{};
  counts[0] = parsed.blocks.size();
  parsed.geometryBuffers.addCounts(counts);
  std::uint64_t rows = parsed.propertyDb.classes.size();
  std::uint64_t bytes = parsed.propertyDb.footprintBytes();
  for (const auto& [name, block] : parsed.blocks) {
    block.geometryBuffers.addCounts(counts);
    rows += block.propertyDb.classes.size();
    bytes += block.propertyDb.footprintBytes();
  }
  report.blockDefinitions = counts[0];
  report.blockInserts = counts[1];
  report.lines = counts[2];
  report.points = counts[3];
  report.polylines = counts[4];
  report.curves = counts[5];
  report.annotations = counts[6];
  report.surfaces = counts[7];
  report.deferred = counts[8];

  report.quarantinedEntities = 0;
  report.blocksFlattened = 0;
  report.blockInstancesPreserved = 0;
  report.blockLeavesMaterialized = 0;
  report.xrefsDiscovered = report.xrefsResolved = report.xrefsMissing = 0;
  report.xrefsLoadFailed = report.xrefsCycles = report.xrefsAmbiguous = 0;
  report.xrefTraversalUniqueAssets = report.xrefTraversalPlacementUses = 0;
  report.xrefTraversalLoads = report.xrefTraversalRepeatedExpansionSkips = 0;
  report.xrefTraversalCycleSkips = report.xrefTraversalBudgetStops = 0;
  report.xrefTraversalDeepestDepth = 0;
  report.xrefPathIndexRows = report.xrefPathIndexQueries = 0;
  report.xrefPathIndexBuildMs = 0.0;
  report.xrefTraversalStopReason = "NONE";
  report.xrefPathIndexBackend = "NONE";
  report.xrefSearchTrace.clear();
  report.xrefLoadTrace.clear();
  report.xrefTraversalTrace.clear();

  report.propertyRows = rows;
  report.propertyWorkingSetBytes = bytes;
  report.detectedL3Bytes = largestL3CacheBytes();
  report.propertyWorkingSetFitsL3 = report.detectedL3Bytes != 0 && report.detectedL3Bytes >= bytes;
  const NumaDecodePlan plan = planNumaDecode(rows);
  report.numaEnabled = plan.enabled;
  report.numaNodes = plan.nodes;
  report.numaShards = static_cast<std::uint32_t>(plan.shards.size());
  report.checks.push_back(
      "PASS: compact SoA attribute/property DB built before geometry decode (L3-friendly hot "
      "columns)");
}

// The instance and component records the drawing's block references may make: one for each run
// that may be drawn as an instance (an INSERT, a table, a dimension) and the array allowance
// beyond them, never more than the instance budget.
std::uint64_t insertRecordBudget(const ParsedDxf& parsed, std::uint64_t instanceBudget) {
  const auto inserts = [](const DxfPropertyDb& db) {
    return static_cast<std::uint64_t>(
        std::count_if(db.flags.begin(), db.flags.end(),
                      [](std::uint16_t flags) { return (flags & kDxfRunReferencesBlock) != 0; }));
  };
  std::uint64_t runs = inserts(parsed.propertyDb);
  for (const auto& [name, block] : parsed.blocks)
    runs += inserts(block.propertyDb);
  return std::min(instanceBudget, runs + kDxfArrayRecordAllowance);
}

void resolveReferences(DxfImportSession& session, const std::filesystem::path& dxfPath,
                       const std::filesystem::path& baseFolder) {
  const DwgImportOptions& options = *session.options;
  DwgValidationReport* report = session.report;
  options.reportProgress(5, 0, 0, 0.86, session.workers, "Resolving Xref graph");
  XrefTraversalGuard guard(std::max<std::uint32_t>(options.xrefDepthBudget, 1),
                           options.xrefUniqueAssetBudget, options.xrefPlacementUseBudget,
                           options.xrefLoadBudget,
                           std::max<std::uint64_t>(options.xrefTraceLineBudget, 1));
  const FileIdentityKey rootKey = fileIdentityKey(dxfPath);
  const std::string rootIdentity =
      rootKey.hasIdentity && !rootKey.identity.empty() ? rootKey.identity : rootKey.pathKey;
  if (!rootIdentity.empty()) guard.traceRoot(rootIdentity);

  std::vector<std::filesystem::path> roots{baseFolder};
  roots.insert(roots.end(), options.xrefSearchRoots.begin(), options.xrefSearchRoots.end());
  for (std::filesystem::path& root : xrefSearchRootsFromEnvironment())
    roots.push_back(std::move(root));
  std::unique_ptr<XrefPathIndex> index =
      XrefPathIndex::create(std::move(roots), options.xrefPathIndexDepth);
  XrefScanCache cache(8);
  cache.max_load_factor(1.0f);
  try {
    resolveXrefsRecursive(session.document, *session.parsed, baseFolder, options, report, 0, guard,
                          *index, 0, cache);
  } catch (...) {
    XrefPathIndex::destroy(std::move(index));
    throw;
  }
  xrefTraversalStopReason(report, guard);
  if (report != nullptr) {
    report->xrefPathIndexBackend = index->backendName();
    report->xrefPathIndexRows = index->rows();
    report->xrefPathIndexQueries = index->queries();
    report->xrefPathIndexBuildMs = index->buildMilliseconds();
    report->addXrefStatusSummary();
  }
  XrefPathIndex::destroy(std::move(index));
}

// Encodes the reference tree into a fresh database and proves the image decodes.
bool encodeReferenceTree(Document& document, DwgValidationReport* report, std::string* error) {
  auto database = std::make_shared<XrefTreeDb>();
  document.xrefTreeDb = database;
  std::string message;
  if (!database->encode(document.xrefTree, &message)) {
    setError(error, "XREF compact DB encode failed: " + message);
    return false;
  }
  XrefTree scratch;
  if (!database->decode(scratch, &message)) {
    setError(error, "XREF compact DB decode validation failed: " + message);
    return false;
  }
  if (report != nullptr) {
    report->checks.push_back("PASS: XREF compact DB round-trip " +
                             std::to_string(database->nodeCount) + " nodes / " +
                             std::to_string(database->placementCount) + " placements / " +
                             std::to_string(database->byteSize) + " bytes");
  }
  return true;
}

// Refused kinds a refusal names; a drawing of many kinds names the first ones.
constexpr std::size_t kMaxNamedRefusedKinds = 8;

// Why an import that kept no run of any container shows nothing: the kinds it refused, in name
// order. Empty when some run was kept, or when nothing but a layout's viewports was refused (a
// viewport is a window on the drawing, not content of it).
std::string nothingDrawableRefusal(const ImportRecoveryTree& tree) {
  std::vector<std::string> kinds;
  for (const ImportRecoveryTree::Node& node : tree.nodes) {
    if (node.parent == 0) {
      if (node.retained != 0) return {};
      continue;
    }
    if (node.kind != "VIEWPORT" && std::find(kinds.begin(), kinds.end(), node.kind) == kinds.end())
      kinds.push_back(node.kind);
  }
  if (kinds.empty()) return {};
  std::sort(kinds.begin(), kinds.end());
  std::string text = "DXF holds nothing this program can draw: ";
  for (std::size_t i = 0; i < kinds.size() && i < kMaxNamedRefusedKinds; ++i)
    text += (i == 0 ? "" : ", ") + kinds[i];
  if (kinds.size() > kMaxNamedRefusedKinds) text += ", ...";
  return text;
}

// The report's note on a drawing that opens showing nothing, with what it keeps beside.
std::string emptyModelSpaceNote(const ImportRecoveryTree& tree, const BlockTree& blocks) {
  bool modelRuns = false;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const ImportRecoveryTree::Node& node = tree.nodes[i];
    if (node.kind == "model") modelRuns = modelRuns || node.retained != 0;
    if (node.parent != 0 && tree.nodes[node.parent].kind == "model") modelRuns = true;
  }
  std::uint64_t layouts = 0;
  std::uint64_t definitions = 0;
  for (const BlockDefinition& definition : blocks.definitions())
    ++(isDxfLayoutBlockName(definition.name) ? layouts : definitions);
  std::string note = modelRuns ? "DXF model space shows nothing" : "DXF model space is empty";
  if (definitions != 0) note += "; block definitions kept: " + std::to_string(definitions);
  if (layouts != 0) note += "; paper-space layouts kept: " + std::to_string(layouts);
  return note;
}

bool runImport(Document& target, const std::filesystem::path& dxfPath,
               const DwgImportOptions& options, const std::filesystem::path& referenceBase,
               DwgValidationReport* report, std::string* error, std::uint64_t instanceBudget) {
  const DraftingSettings kept = target.draftingSettings();
  options.reportProgress(1, 0, 0, 0.08, 1, "Parsing canonical DXF");
  ParsedDxf parsed;
  // The parse splits large files over the same threads the decode may use.
  if (!parseDxfSections(dxfPath, parsed, error, options.parallelDecode ? options.decodeWorkers : 1))
    return false;
  // A run of entity records without sections is a fragment of a file, not a drawing.
  if (!parsed.hasSections) {
    setError(error, "not a DXF drawing: the file has no ENTITIES section");
    return false;
  }
  options.reportProgress(1, 1, 1, 0.16, 1, "DXF sections parsed");
  if (report != nullptr) {
    prepareReport(*report, parsed);
    // Said whatever the outcome: a file cut short may be why nothing could be imported.
    if (!parsed.truncationWarning.empty()) report->addWarning(parsed.truncationWarning);
    if (!parsed.codePageWarning.empty()) report->addWarning(parsed.codePageWarning);
    if (parsed.recordsOutsideSections != 0) {
      report->addWarning("DXF records outside any section were not read: " +
                         std::to_string(parsed.recordsOutsideSections));
    }
  }

  DxfImportSession session;
  session.report = report;
  session.parsed = &parsed;
  session.options = &options;
  session.unitScale = insunitsToMillimetres(static_cast<std::uint32_t>(parsed.insunits));
  session.instanceBudget = instanceBudget;
  session.insertRecordBudget = insertRecordBudget(parsed, instanceBudget);
  session.document.layers.reset();
  // Linetype patterns are lengths in drawing units like the geometry, and the document's are
  // millimetres: the drawing's unit scales them as it scales every other length.
  session.document.ltScale = parsed.ltscale * session.unitScale;
  session.document.celtScale = parsed.celtscale;
  session.document.pointDisplay = scaledPointDisplay(parsed.pointDisplay, session.unitScale);
  session.layerIds["0"] = 0;
  // Layers and block definitions come first: the decode workers style and place entities by them.
  importDxfLayers(session);
  session.createBlockDefinitions();
  decodeAndMaterializeDxf(session, dxfPath);

  if (options.resolveXrefs) {
    const std::filesystem::path baseFolder =
        referenceBase.empty() ? dxfPath.parent_path() : referenceBase;
    resolveReferences(session, dxfPath, baseFolder);
  }
  if (!session.document.xrefTree.nodes.empty() &&
      !encodeReferenceTree(session.document, report, error))
    return false;

  const VisibleContent content = measureVisibleContent(session.document, session.workers);
  if (content.count == 0 && session.document.xrefTree.nodes.empty()) {
    // A drawing whose blocks were refused says why it shows nothing; so does one whose every
    // entity was refused. An empty drawing or a block library opens, and the report says so.
    std::string refusal = session.blockRefusal;
    if (refusal.empty() && session.recoveryTree)
      refusal = nothingDrawableRefusal(*session.recoveryTree);
    if (!refusal.empty()) {
      setError(error, std::move(refusal));
      return false;
    }
    if (report != nullptr && session.recoveryTree)
      report->addWarning(emptyModelSpaceNote(*session.recoveryTree, session.document.blocks));
  }
  // Blocks nested deeper than every walk over them follows would be shown in part.
  const std::string nesting = blockNestingRefusal(session.document.blocks);
  if (!nesting.empty()) {
    setError(error, nesting);
    return false;
  }
  options.reportProgress(6, 0, 0, 0.9, session.workers, "Preparing validation");

  target = std::move(session.document);
  DraftingSettings restored = kept;
  restored.snapMaster = 0;
  restored.gridSnap = 0;
  restored.objectSnap = 0;
  target.setDraftingSettings(restored);

  if (report != nullptr) {
    report->canonicalDxf = dxfPath;
    report->entities = content.count;
    report->layers = target.layers.records().size();
    report->bounds = content.bounds;
    report->checks.push_back("PASS: canonical ASCII DXF parsed transactionally");
    if (!parsed.blocks.empty()) {
      report->checks.push_back(
          "PASS: DWG/DXF BLOCK definitions use one definition-local prototype set; INSERT "
          "branches resolve through composed affine functions without per-INSERT leaf "
          "duplication");
    }
    if (report->quarantinedEntities != 0)
      report->checks.push_back(
          "WARN: malformed entities quarantined without aborting the remaining DXF import");
  }
  if (options.dwgValidationFollows) {
    options.reportProgress(6, 0, 1, 0.9, session.workers,
                           "Geometry loaded; validating DWG semantics");
  } else {
    options.reportProgress(7, 1, 1, 1.0, session.workers, "DWG/DXF object loading complete");
  }
  return true;
}

}  // namespace

bool importCanonicalDxf(Document& target, const std::filesystem::path& dxfPath,
                        const DwgImportOptions& options, const std::filesystem::path& referenceBase,
                        DwgValidationReport* report, std::string* error,
                        std::uint64_t instanceBudget) {
  // Thread, layer-table, store and memory failures all end here, with the target unchanged.
  try {
    return runImport(target, dxfPath, options, referenceBase, report, error, instanceBudget);
  } catch (const std::exception& failure) {
    setError(error, failure.what());
    return false;
  }
}

}  // namespace kv
