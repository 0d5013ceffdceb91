// Decode and materialisation by run ranges: the measuring pass, the report lines and recovery
// tree between the passes, and the building pass with its in-order merge.
#include "dxf/import/dxf_parallel_materialize.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/blocks/block_tree.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dimension_style_check.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"
#include "dxf/import/internal/ordered_merge.h"
#include "dxf/parsed_dxf.h"
#include "platform/compute/worker_pool.h"

namespace kv {
namespace {

// Ranges a worker may build ahead of the merge: enough to keep every worker busy while one
// thread merges, few enough that the ranges in flight stay a small part of the drawing.
constexpr std::uint64_t kRangesAheadPerWorker = 2;

// One container of the parsed drawing as the passes walk it.
struct Container {
  std::string name;                 // "ModelSpace" or the block's key in the parsed map
  ParsedDxfBlock* block = nullptr;  // null for model space
  std::uint32_t definitionId = 0;   // 0 for a block that is decoded for the tree only
  DxfRecordTable* records = nullptr;
  DxfGeometryBuffers* geometryBuffers = nullptr;
  DxfPropertyDb* propertyDb = nullptr;

  bool materialized() const { return block == nullptr || definitionId != 0; }
  std::uint64_t runs() const { return propertyDb->classes.size(); }
  // What only the decode and materialisation read.
  void release() const {
    *records = DxfRecordTable();
    *geometryBuffers = DxfGeometryBuffers();
    *propertyDb = DxfPropertyDb();
  }
};

Container modelSpace(ParsedDxf& parsed) {
  return {"ModelSpace", nullptr, 0, &parsed.records, &parsed.geometryBuffers, &parsed.propertyDb};
}

Container blockContainer(const DxfImportSession& session, const std::string& name,
                         ParsedDxfBlock& block) {
  const auto definition = session.blockDefinitionIds.find(name);
  const std::uint32_t id = definition == session.blockDefinitionIds.end() ? 0 : definition->second;
  return {name, &block, id, &block.records, &block.geometryBuffers, &block.propertyDb};
}

struct RunRange {
  std::size_t container = 0;
  std::uint64_t first = 0;
  std::uint64_t end = 0;  // exclusive
};

std::vector<RunRange> cutRanges(const std::vector<Container>& containers,
                                std::uint64_t runsPerRange) {
  std::vector<RunRange> ranges;
  for (std::size_t c = 0; c < containers.size(); ++c) {
    const std::uint64_t runs = containers[c].runs();
    for (std::uint64_t first = 0; first < runs; first += runsPerRange)
      ranges.push_back({c, first, std::min(runs, first + runsPerRange)});
  }
  return ranges;
}

// What the measuring pass keeps of a range.
struct MeasuredRange {
  GeometryStore::ImportCounts counts;
  std::uint64_t sources = 0;
  std::vector<std::string> missingStyles;  // of its DIMENSIONs, in run order
  std::vector<std::pair<std::uint64_t, DecodedDxfEntity>> refused;  // geometry dropped
};

// What the building pass hands to the merge.
struct BuiltRange {
  GeometryStore part;
  std::vector<DecodedDxfEntity> runs;  // geometry dropped except an INSERT's
  std::vector<std::uint64_t> ids;      // the entities of every run, in part's ids
  std::vector<std::size_t> idEnds;     // per run, one past its last entry in ids
};

// Decodes one run as the import sees it (its DIMSTYLE applied, an unusable text quarantined)
// and makes its entities in store when the container is materialised; a run the store refuses
// comes back quarantined with the store's reason.
DecodedDxfEntity buildRun(const DxfImportSession& session, const Container& container,
                          std::uint64_t run, GeometryStore& store, std::vector<std::uint64_t>& ids,
                          std::vector<std::string>& missingStyles) {
  DecodedDxfEntity entity = decodeDxfRun(*container.records, *container.propertyDb, run,
                                         session.unitScale, DxfDecodeDetail::kForMaterializing);
  if (auto* dimension = std::get_if<DxfDimensionGeometry>(&entity.geometry)) {
    if (!applyDimensionStyle(*session.parsed, session.unitScale, *dimension))
      missingStyles.push_back(dimension->styleName);
  }
  quarantineUnusableText(entity);
  if (!container.materialized()) return entity;
  try {
    const std::vector<std::uint64_t> made =
        session.materializeRunEntities(store, container.block, entity);
    ids.insert(ids.end(), made.begin(), made.end());
  } catch (const std::exception& error) {
    entity.status = DecodedDxfStatus::kQuarantined;
    entity.message = error.what();
  }
  return entity;
}

void addCounts(GeometryStore::ImportCounts& total, const GeometryStore::ImportCounts& more) {
  total.entityCapacity += more.entityCapacity;
  total.lineCapacity += more.lineCapacity;
  total.pathCapacity += more.pathCapacity;
  total.pathPointCapacity += more.pathPointCapacity;
  total.pointCapacity += more.pointCapacity;
  total.dimensionCapacity += more.dimensionCapacity;
  total.textCapacity += more.textCapacity;
  total.surfaceCapacity += more.surfaceCapacity;
  total.surfaceLoopCapacity += more.surfaceLoopCapacity;
}

GeometryStore::ImportCounts countsOf(const GeometryStore& store) {
  GeometryStore::ImportCounts counts;
  counts.entityCapacity = store.entityIndex.size();
  counts.lineCapacity = store.lines.size();
  counts.pathCapacity = store.paths.size();
  counts.pathPointCapacity = store.pointArena.size();
  counts.pointCapacity = store.pointRecords.size();
  counts.dimensionCapacity = store.dimensions.size();
  counts.textCapacity = store.texts.size();
  counts.surfaceCapacity = store.surfaces.size();
  counts.surfaceLoopCapacity = store.loopArena.size();
  return counts;
}

// Scratch stores of the measuring pass, one per thread at work, cleared between ranges so
// that their lists keep their room instead of being allocated afresh for every range.
class ScratchStores {
 public:
  explicit ScratchStores(std::size_t count) : stores_(count) {
    for (std::size_t i = 0; i < count; ++i)
      free_.push_back(i);
  }

  std::size_t take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t i = free_.back();
    free_.pop_back();
    return i;
  }

  void give(std::size_t i) {
    stores_[i].clear();
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(i);
  }

  GeometryStore& operator[](std::size_t i) { return stores_[i]; }

 private:
  std::vector<GeometryStore> stores_;
  std::mutex mutex_;
  std::vector<std::size_t> free_;
};

class ParallelMaterialize {
 public:
  ParallelMaterialize(DxfImportSession& session, const std::filesystem::path& dxfPath)
      : session_(session),
        parsed_(*session.parsed),
        options_(*session.options),
        dxfPath_(dxfPath),
        decodeOrder_(decodeContainers()),
        plan_(planDxfDecode(runCount(decodeOrder_), options_)),
        pool_(plan_.workers - 1) {}

  void run() {
    plan_.report(session_.report);
    // The run lists were counted for the report; the decode reads the property columns.
    for (const Container& container : decodeOrder_)
      *container.geometryBuffers = DxfGeometryBuffers();
    measure();
    reportBetweenPasses();
    build();
  }

 private:
  // The decode's order: model space, then every block in the parsed map's order.
  std::vector<Container> decodeContainers() const {
    std::vector<Container> containers{modelSpace(parsed_)};
    for (auto& [name, block] : parsed_.blocks)
      containers.push_back(blockContainer(session_, name, block));
    return containers;
  }

  static std::uint64_t runCount(const std::vector<Container>& containers) {
    std::uint64_t runs = 0;
    for (const Container& container : containers)
      runs += container.runs();
    return runs;
  }

  void measure() {
    const std::vector<RunRange> ranges = cutRanges(decodeOrder_, plan_.runsPerRange);
    measured_.resize(ranges.size());
    const std::vector<std::uint64_t> order =
        plan_.shuffled ? shuffledDxfDecodeOrder(ranges.size()) : std::vector<std::uint64_t>{};
    DxfDecodeProgress progress(options_, plan_);
    progress.started();
    ScratchStores scratchStores(pool_.workerCount() + 1);
    pool_.run(ranges.size(), [&](std::uint64_t k) {
      const std::uint64_t r = order.empty() ? k : order[k];
      const RunRange& range = ranges[r];
      MeasuredRange& result = measured_[r];
      const std::size_t slot = scratchStores.take();
      GeometryStore& scratch = scratchStores[slot];
      std::vector<std::uint64_t> ids;
      for (std::uint64_t run = range.first; run < range.end; ++run) {
        DecodedDxfEntity entity = buildRun(session_, decodeOrder_[range.container], run, scratch,
                                           ids, result.missingStyles);
        if (!isRefusedDxfRun(entity)) continue;
        entity.geometry.emplace<std::monostate>();
        result.refused.emplace_back(run, std::move(entity));
      }
      result.counts = countsOf(scratch);
      result.sources = scratch.cadSources.size();
      scratchStores.give(slot);
      progress.finished(range.end - range.first);
    });
    measuredRanges_ = ranges;
  }

  // The DIMSTYLE warnings and the decode's check line, the recovery tree, the store's room and
  // the start of materialisation, as the import states them between decode and materialisation.
  void reportBetweenPasses() {
    DwgValidationReport* report = session_.report;
    GeometryStore::ImportCounts total;
    std::uint64_t sources = 0;
    for (const MeasuredRange& range : measured_) {
      for (const std::string& style : range.missingStyles)
        warnMissingDimensionStyle(report, style);
      addCounts(total, range.counts);
      sources += range.sources;
    }
    if (report != nullptr) {
      report->checks.push_back("PASS: shuffled multi-core geometry decode completed with " +
                               std::to_string(report->decodeWorkers) +
                               " worker(s); commit order remains deterministic");
    }
    session_.workers = report != nullptr
                           ? report->decodeWorkers
                           : options_.decodeWorkerCount(parsed_.propertyDb.classes.size());
    buildRecoveryTree();
    // Containers that are only listed in the tree are done with.
    for (const Container& container : decodeOrder_)
      if (!container.materialized()) container.release();

    session_.document.store.reserveForImport(total);
    session_.document.store.cadSources.reserve(sources);
    session_.totalRuns = plan_.runs;
    options_.reportProgress(4, 0, session_.totalRuns, 0.68, session_.workers,
                            "Materializing object database");
  }

  void buildRecoveryTree() {
    std::vector<DxfContainerOutcome> outcomes(decodeOrder_.size());
    for (std::size_t c = 0; c < decodeOrder_.size(); ++c)
      outcomes[c].runCount = decodeOrder_[c].runs();
    for (std::size_t r = 0; r < measured_.size(); ++r) {
      for (const auto& [run, entity] : measured_[r].refused)
        outcomes[measuredRanges_[r].container].refused.push_back({run, &entity});
    }
    std::shared_ptr<ImportRecoveryTree> tree =
        makeImportRecoveryTree(parsed_, dxfPath_, [&](const std::string& name) {
          for (std::size_t c = 0; c < decodeOrder_.size(); ++c)
            if (decodeOrder_[c].name == name) return outcomes[c];
          return DxfContainerOutcome{};
        });
    session_.document.importRecoveryTree = tree;
    session_.recoveryTree = std::move(tree);
    measured_.clear();
  }

  void build() {
    // Materialisation's order: every block with a definition in the parsed map's order, then
    // model space, so that ids, components and instances come out as one after the other.
    for (const Container& container : decodeOrder_)
      if (container.block != nullptr && container.materialized()) buildOrder_.push_back(container);
    buildOrder_.push_back(decodeOrder_.front());
    buildRanges_ = cutRanges(buildOrder_, plan_.runsPerRange);
    const std::uint64_t window = kRangesAheadPerWorker * plan_.workers;
    slots_.resize(window);
    dxf_internal::runOrderedMerge(
        pool_, buildRanges_.size(), window,
        [&](std::uint64_t k) { buildRange(buildRanges_[k], slots_[k % window]); },
        [&](std::uint64_t k) { mergeRange(buildRanges_[k], slots_[k % window]); });
    finishBlocks();
    parsed_.text.reset();
  }

  void buildRange(const RunRange& range, BuiltRange& built) {
    std::vector<std::string> missingStyles;  // warned about after the first pass
    for (std::uint64_t run = range.first; run < range.end; ++run) {
      DecodedDxfEntity entity = buildRun(session_, buildOrder_[range.container], run, built.part,
                                         built.ids, missingStyles);
      // The merge still places an INSERT; every other run's geometry is in the part by now.
      if (entity.status != DecodedDxfStatus::kInsert) entity.geometry.emplace<std::monostate>();
      built.runs.push_back(std::move(entity));
      built.idEnds.push_back(built.ids.size());
    }
  }

  void mergeRange(const RunRange& range, BuiltRange& built) {
    const Container& container = buildOrder_[range.container];
    if (container.block == nullptr) finishBlocks();
    if (range.first == 0 && container.block != nullptr) {
      if (BlockDefinition* definition =
              session_.document.blocks.findDefinition(container.definitionId))
        definition->components.reserve(container.runs());
    }
    const std::uint64_t shift = session_.document.store.appendStore(std::move(built.part));
    std::vector<std::uint64_t> ids;
    std::size_t idBegin = 0;
    for (std::size_t i = 0; i < built.runs.size(); ++i) {
      ids.clear();
      for (std::size_t j = idBegin; j < built.idEnds[i]; ++j)
        ids.push_back(built.ids[j] + shift);
      idBegin = built.idEnds[i];
      session_.commitRun(container.name, container.block, container.definitionId,
                         *container.records, *container.propertyDb, range.first + i, built.runs[i],
                         ids);
    }
    built.runs.clear();
    built.ids.clear();
    built.idEnds.clear();
    if (range.end == container.runs()) container.release();
  }

  // Once, after every block has its components: nested definitions are measured first.
  void finishBlocks() {
    if (blocksFinished_) return;
    session_.document.blocks.refreshAllDefinitionBounds(session_.document);
    blocksFinished_ = true;
  }

  DxfImportSession& session_;
  ParsedDxf& parsed_;
  const DwgImportOptions& options_;
  const std::filesystem::path& dxfPath_;
  const std::vector<Container> decodeOrder_;
  const DxfDecodePlan plan_;
  platform::WorkerPool pool_;
  std::vector<RunRange> measuredRanges_;
  std::vector<MeasuredRange> measured_;
  std::vector<Container> buildOrder_;
  std::vector<RunRange> buildRanges_;
  std::vector<BuiltRange> slots_;
  bool blocksFinished_ = false;
};

}  // namespace

void decodeAndMaterializeDxf(DxfImportSession& session, const std::filesystem::path& dxfPath) {
  ParallelMaterialize(session, dxfPath).run();
}

}  // namespace kv
