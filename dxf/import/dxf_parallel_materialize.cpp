// Decode and materialisation by run ranges in one pass: each range is decoded and made in a
// store of its own on the pool, then merged in run order; what the import states between decode
// and materialisation (DIMSTYLE warnings, the decode's check line, the recovery tree) is put in
// its place once the pass is done.
#include "dxf/import/dxf_parallel_materialize.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/blocks/block_tree.h"
#include "core/text/ascii_upper.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dimension_style_check.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"
#include "dxf/import/internal/dimension_picture_rule.h"
#include "dxf/import/internal/ordered_merge.h"
#include "dxf/parsed_dxf.h"
#include "platform/compute/populate_pages.h"
#include "platform/compute/prefault_ahead.h"
#include "platform/compute/worker_pool.h"

namespace kv {
namespace {

// Ranges a worker may build ahead of the merge: enough to keep every worker busy while one
// thread merges, few enough that the ranges in flight stay a small part of the drawing.
constexpr std::uint64_t kRangesAheadPerWorker = 2;
// Model space's room over the rate of its first range (see reserveForModelSpace).
constexpr double kModelSpaceRoomMargin = 1.25;
// How far ahead of the merge each of model space's lists is backed with memory.
constexpr std::size_t kPrefaultAheadBytes = std::size_t{2} << 20;
// Model space's merged text goes back to the system in steps of at least this much: each step
// is a system call that every thread of the process feels.
constexpr std::size_t kTextReleaseStepBytes = std::size_t{8} << 20;

// One container of the parsed drawing as the pass walks it.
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
  std::size_t container = 0;  // index in the decode's order
  std::uint64_t first = 0;
  std::uint64_t end = 0;  // exclusive
};

// What a container keeps until the recovery tree is made: its refused runs in run order, read
// while its records are held, and the DIMSTYLEs its DIMENSIONs miss, in run order.
struct ContainerFindings {
  std::deque<DecodedDxfEntity> refusedRuns;  // geometry dropped; the outcome points into it
  DxfContainerOutcome outcome;
  std::vector<std::string> missingStyles;
};

// What a range's build hands to the merge.
struct BuiltRange {
  GeometryStore part;
  std::vector<DecodedDxfEntity> runs;  // geometry dropped except a materialised INSERT's
  std::vector<std::uint64_t> ids;      // the entities of every run, in part's ids
  std::vector<std::size_t> idEnds;     // per run, one past its last entry in ids
  std::vector<std::string> missingStyles;
};

bool isShownByAnEmptyBlock(const DxfImportSession& session, const DxfDimensionGeometry& dimension) {
  return !dimension.blockName.empty() &&
         session.emptyBlockNames.contains(asciiUpperCopy(dimension.blockName));
}

// A dimension drawn as its block shows nothing when the block is missing or holds nothing: it is
// refused, as one that names no block.
void refuseDimensionWithoutPicture(const DxfImportSession& session, DecodedDxfEntity& entity) {
  const auto* picture = std::get_if<DxfInsertGeometry>(&entity.geometry);
  if (picture == nullptr || !entity.typeName.ends_with("DIMENSION")) return;
  if (session.parsed->blocks.contains(picture->blockName) &&
      !session.emptyBlockNames.contains(picture->blockName))
    return;
  entity.status = DecodedDxfStatus::kUnsupported;
  entity.message = entity.typeName + " cannot be rebuilt and its block " + picture->blockName +
                   " is missing or empty";
  entity.geometry.emplace<std::monostate>();
}

// Group 70 of an ATTDEF: one that its block's inserts fill in never shows as itself, so its
// invisibility only says how their values start; any other, drawn as a text of its block, is
// hidden by it. Outside a block a definition shows its tag, as CAD programs show one not yet made
// part of a block.
void applyAttributeDefinitionFlags(const DxfImportSession& session, const Container& container,
                                   std::uint64_t run, DecodedDxfEntity& entity) {
  auto* text = std::get_if<DxfTextGeometry>(&entity.geometry);
  if (text == nullptr || entity.typeName != "ATTDEF") return;
  const bool hidden = (text->attributeFlags & kDxfAttributeInvisible) != 0;
  if (container.block == nullptr) {
    if (!text->attributeTag.empty()) text->text = text->attributeTag;
    return;
  }
  if (session.attributeDefinitionOfRun(container.name, run) != nullptr) {
    entity.properties.attributeValuesHidden = hidden;
  } else if (hidden) {
    entity.properties.invisible = true;
  }
}

// Decodes one run as the import sees it (its DIMSTYLE applied, an unusable text quarantined)
// and makes its entities in store when the container is materialised; a run the store refuses
// comes back quarantined with the store's reason.
DecodedDxfEntity buildRun(const DxfImportSession& session, const Container& container,
                          std::uint64_t run, GeometryStore& store, std::vector<std::uint64_t>& ids,
                          std::vector<std::string>& missingStyles) {
  DecodedDxfEntity entity =
      decodeDxfRun(*container.records, *container.propertyDb, run, session.unitScale,
                   DxfDecodeDetail::kForMaterializing, session.parsed);
  if (auto* dimension = std::get_if<DxfDimensionGeometry>(&entity.geometry)) {
    if (!applyDimensionStyle(*session.parsed, session.unitScale, *dimension))
      missingStyles.push_back(dimension->styleName);
    // A drawing shows a dimension as its block: one whose block holds nothing shows nothing,
    // as the constraints a drawing keeps as dimensions do. It is kept, marked invisible. One that
    // the rebuild would draw otherwise than its style says shows as its block.
    if (isShownByAnEmptyBlock(session, *dimension)) {
      entity.properties.invisible = true;
    } else if (!dxf_internal::dimensionRebuildsAsFiled(*dimension) &&
               session.parsed->blocks.contains(asciiUpperCopy(dimension->blockName))) {
      dxf_internal::showDimensionAsItsBlock(entity, *dimension);
    }
  }
  refuseDimensionWithoutPicture(session, entity);
  applyAttributeDefinitionFlags(session, container, run, entity);
  // An attribute definition is kept with an empty default value: its INSERTs fill it in.
  if (container.block == nullptr || entity.typeName != "ATTDEF" ||
      session.attributeDefinitionOfRun(container.name, run) == nullptr)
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

// Calls visit(index, list of each store...) for each list that appendStore fills, in one order.
template <typename Visit, typename... Stores>
void forEachAppendedList(Visit visit, Stores&... stores) {
  std::size_t index = 0;
  const auto each = [&](auto list) { visit(index++, (stores.*list)...); };
  each(&GeometryStore::pointArena);
  each(&GeometryStore::loopArena);
  each(&GeometryStore::lines);
  each(&GeometryStore::paths);
  each(&GeometryStore::pointRecords);
  each(&GeometryStore::dimensions);
  each(&GeometryStore::texts);
  each(&GeometryStore::surfaces);
}

template <typename T>
char* roomAt(std::vector<T>& list, std::size_t index) {
  return reinterpret_cast<char*>(list.data() + index);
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

// The counts of store with those of part scaled by factor added: room for a whole container at
// the rate of its first range.
GeometryStore::ImportCounts extrapolated(const GeometryStore& store, const GeometryStore& part,
                                         double factor) {
  const GeometryStore::ImportCounts held = countsOf(store);
  const GeometryStore::ImportCounts first = countsOf(part);
  const auto grown = [factor](std::uint64_t have, std::uint64_t more) {
    return have + static_cast<std::uint64_t>(static_cast<double>(more) * factor);
  };
  GeometryStore::ImportCounts counts;
  counts.entityCapacity = grown(held.entityCapacity, first.entityCapacity);
  counts.lineCapacity = grown(held.lineCapacity, first.lineCapacity);
  counts.pathCapacity = grown(held.pathCapacity, first.pathCapacity);
  counts.pathPointCapacity = grown(held.pathPointCapacity, first.pathPointCapacity);
  counts.pointCapacity = grown(held.pointCapacity, first.pointCapacity);
  counts.dimensionCapacity = grown(held.dimensionCapacity, first.dimensionCapacity);
  counts.textCapacity = grown(held.textCapacity, first.textCapacity);
  counts.surfaceCapacity = grown(held.surfaceCapacity, first.surfaceCapacity);
  counts.surfaceLoopCapacity = grown(held.surfaceLoopCapacity, first.surfaceLoopCapacity);
  return counts;
}

class ParallelMaterialize {
 public:
  ParallelMaterialize(DxfImportSession& session, const std::filesystem::path& dxfPath)
      : session_(session),
        parsed_(*session.parsed),
        options_(*session.options),
        dxfPath_(dxfPath),
        decodeOrder_(decodeContainers()),
        plan_(planDxfDecode(runCount(decodeOrder_), options_)),
        pool_(plan_.workers - 1),
        progress_(options_, plan_),
        findings_(findingsOf(decodeOrder_)) {}

  void run() {
    plan_.report(session_.report);
    // The run lists were counted for the report; the decode reads the property columns.
    for (const Container& container : decodeOrder_)
      *container.geometryBuffers = DxfGeometryBuffers();
    DwgValidationReport* report = session_.report;
    session_.workers = report != nullptr
                           ? report->decodeWorkers
                           : options_.decodeWorkerCount(parsed_.propertyDb.classes.size());
    session_.totalRuns = plan_.runs;
    const std::size_t warningsBefore = report != nullptr ? report->warnings.size() : 0;
    // The decode's progress goes out as ranges are built, materialisation's once it is done.
    session_.materializeProgressHeld = true;
    progress_.started();
    pass();
    reportDecode(warningsBefore);
    buildRecoveryTree();
    options_.reportProgress(4, 0, session_.totalRuns, 0.68, session_.workers,
                            "Materializing object database");
    session_.releaseMaterializeProgress();
    parsed_.text.reset();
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

  // The pass's order: the blocks that are only listed in the tree, then materialisation's
  // order, every block with a definition in the parsed map's order and model space last, so
  // that ids, components and instances come out as one after the other.
  std::vector<RunRange> passRanges() const {
    std::vector<std::size_t> order;
    for (std::size_t c = 1; c < decodeOrder_.size(); ++c)
      if (!decodeOrder_[c].materialized()) order.push_back(c);
    for (std::size_t c = 1; c < decodeOrder_.size(); ++c)
      if (decodeOrder_[c].materialized()) order.push_back(c);
    order.push_back(0);
    std::vector<RunRange> ranges;
    for (const std::size_t c : order) {
      const std::uint64_t runs = decodeOrder_[c].runs();
      for (std::uint64_t first = 0; first < runs; first += plan_.runsPerRange)
        ranges.push_back({c, first, std::min(runs, first + plan_.runsPerRange)});
    }
    return ranges;
  }

  void pass() {
    ranges_ = passRanges();
    const std::uint64_t window = kRangesAheadPerWorker * plan_.workers;
    slots_.resize(window);
    dxf_internal::runOrderedMerge(
        pool_, ranges_.size(), window,
        [&](std::uint64_t k) { buildRange(ranges_[k], slots_[k % window]); },
        [&](std::uint64_t k) { mergeRange(ranges_[k], slots_[k % window]); });
    prefault_.reset();
    finishBlocks();
  }

  void buildRange(const RunRange& range, BuiltRange& built) {
    const Container& container = decodeOrder_[range.container];
    for (std::uint64_t run = range.first; run < range.end; ++run) {
      DecodedDxfEntity entity =
          buildRun(session_, container, run, built.part, built.ids, built.missingStyles);
      // The merge still places an INSERT; every other run's geometry is in the part by now.
      if (entity.status != DecodedDxfStatus::kInsert || !container.materialized())
        entity.geometry.emplace<std::monostate>();
      built.runs.push_back(std::move(entity));
      built.idEnds.push_back(built.ids.size());
    }
    progress_.finished(range.end - range.first);
  }

  void mergeRange(const RunRange& range, BuiltRange& built) {
    const Container& container = decodeOrder_[range.container];
    ContainerFindings& findings = findings_[range.container];
    findings.missingStyles.insert(findings.missingStyles.end(), built.missingStyles.begin(),
                                  built.missingStyles.end());
    if (container.materialized()) {
      commitRange(range, built);
      if (container.block == nullptr) releaseMergedText(container, range);
    } else {
      for (std::size_t i = 0; i < built.runs.size(); ++i)
        keepIfRefused(range.container, range.first + i, built.runs[i]);
    }
    built.runs.clear();
    built.ids.clear();
    built.idEnds.clear();
    built.missingStyles.clear();
    if (range.end == container.runs()) container.release();
  }

  // Appends the range's part to the document's store and commits its runs in order.
  void commitRange(const RunRange& range, BuiltRange& built) {
    const Container& container = decodeOrder_[range.container];
    if (range.first == 0) {
      if (container.block == nullptr) {
        finishBlocks();
        reserveForModelSpace(container, built.part, range.end - range.first);
        prefaultModelSpaceLists();
      } else if (BlockDefinition* definition =
                     session_.document.blocks.findDefinition(container.definitionId)) {
        definition->components.reserve(container.runs());
      }
    }
    claimModelSpaceRoom(built.part);
    const std::uint64_t shift = session_.document.store.appendStore(std::move(built.part));
    const std::size_t instancesBefore = session_.document.blocks.instances().size();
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
      // Refused by the decode or the store, or failed in the commit just now.
      keepIfRefused(range.container, range.first + i, built.runs[i]);
    }
    if (range.first == 0 && container.block == nullptr)
      reserveInstancesForModelSpace(container, instancesBefore, range.end - range.first);
  }

  // Room in the document's store for model space at the rate of its first range and a quarter
  // more, so that the largest lists seldom grow by copying: a first range a little leaner than
  // the rest would otherwise copy them once more near the end. Room the lists do not use is never
  // touched; a wrong guess costs time, never results. Blocks grow with their appends: room asked
  // for block by block would copy the lists again and again.
  void reserveForModelSpace(const Container& container, const GeometryStore& firstPart,
                            std::uint64_t firstRuns) {
    GeometryStore& store = session_.document.store;
    const double factor = modelSpaceGrowth(container, firstRuns);
    store.reserveForImport(extrapolated(store, firstPart, factor));
    store.cadSources.reserve(
        store.cadSources.size() +
        static_cast<std::size_t>(static_cast<double>(firstPart.cadSources.size()) * factor));
  }

  // Room for model space's block instances at the rate its first range placed them, with the
  // store's margin: growing the list and the tree's maps insert by insert would copy and rehash
  // them again and again in the merge, which every worker waits on. Never more than the records
  // the budget has left: a first range of one large MINSERT would otherwise ask for its cells
  // once for every range to come.
  void reserveInstancesForModelSpace(const Container& container, std::size_t instancesBefore,
                                     std::uint64_t firstRuns) {
    BlockTree& blocks = session_.document.blocks;
    const std::size_t placed = blocks.instances().size() - instancesBefore;
    const std::uint64_t wanted =
        instancesBefore + static_cast<std::uint64_t>(static_cast<double>(placed) *
                                                     modelSpaceGrowth(container, firstRuns));
    const std::uint64_t recordsLeft = session_.insertRecordBudget - session_.insertRecordsMade;
    blocks.reserveInstances(std::min(wanted, blocks.instances().size() + recordsLeft));
  }

  // Model space's lists are the largest the merge fills, and their room is fresh memory: backed
  // ahead on a thread of its own, the merge, which every worker waits on, copies instead of
  // taking page faults. With one worker the import keeps to its one thread.
  void prefaultModelSpaceLists() {
    if (plan_.workers < 2) return;
    std::vector<platform::PrefaultAhead::Room> rooms;
    forEachAppendedList(
        [&](std::size_t, auto& list) {
          rooms.push_back({roomAt(list, list.size()), roomAt(list, list.capacity())});
        },
        session_.document.store);
    prefault_.emplace(rooms, kPrefaultAheadBytes);
  }

  // Before the part is appended: the room it takes in each list is the merge's alone. A list
  // that outgrows its room moves, so the thread leaves that room first.
  void claimModelSpaceRoom(const GeometryStore& part) {
    if (!prefault_) return;
    forEachAppendedList(
        [&](std::size_t i, auto& list, const auto& added) {
          const std::size_t needed = list.size() + added.size();
          if (needed > list.capacity()) {
            prefault_->release(i);
          } else {
            prefault_->claim(i, roomAt(list, needed));
          }
        },
        session_.document.store, part);
  }

  // The file's text that model space's merged ranges were read from is read no more: it goes back
  // to the system in steps, so that the file's bytes do not stay in the import's peak. What a
  // range read ends where the next range's first record begins, which builders may be reading.
  void releaseMergedText(const Container& container, const RunRange& range) {
    if (range.end >= container.runs() || parsed_.text == nullptr) return;
    const std::string_view text = parsed_.text->view();
    // A type the code-page pass rewrote lies outside the text, and gives no place in it.
    const auto placeOf = [&](std::uint64_t run) -> const char* {
      const char* type = (*container.records)[container.propertyDb->firsts[run]].type.data();
      return type >= text.data() && type < text.data() + text.size() ? type : nullptr;
    };
    if (range.first == 0) textReleasedUpTo_ = placeOf(0);
    const char* end = placeOf(range.end);
    if (textReleasedUpTo_ == nullptr || end == nullptr || end < textReleasedUpTo_ ||
        static_cast<std::size_t>(end - textReleasedUpTo_) < kTextReleaseStepBytes)
      return;
    platform::releasePages(const_cast<char*>(textReleasedUpTo_),
                           static_cast<std::size_t>(end - textReleasedUpTo_));
    // Only whole pages went, so the page end lies in stays: a page a step.
    textReleasedUpTo_ = end;
  }

  // How much more model space holds than its first range of firstRuns runs, with the margin.
  static double modelSpaceGrowth(const Container& container, std::uint64_t firstRuns) {
    return kModelSpaceRoomMargin * static_cast<double>(container.runs()) /
           static_cast<double>(firstRuns);
  }

  void keepIfRefused(std::size_t container, std::uint64_t run, const DecodedDxfEntity& entity) {
    if (!isRefusedDxfRun(entity)) return;
    const Container& holder = decodeOrder_[container];
    ContainerFindings& findings = findings_[container];
    DecodedDxfEntity& kept = findings.refusedRuns.emplace_back(entity);
    kept.geometry.emplace<std::monostate>();
    findings.outcome.refused.push_back(
        {run, &kept, importRecoveryRows(run, *holder.records, *holder.propertyDb)});
  }

  // The DIMSTYLE warnings and the decode's check line. The decode's warnings come before those
  // of materialisation, as when every run is decoded before the first is materialised; the
  // report's limits apply to the list in that order.
  void reportDecode(std::size_t warningsBefore) {
    DwgValidationReport* report = session_.report;
    if (report == nullptr) return;
    std::vector<std::string> materializing(
        std::make_move_iterator(report->warnings.begin() +
                                static_cast<std::ptrdiff_t>(warningsBefore)),
        std::make_move_iterator(report->warnings.end()));
    report->warnings.resize(warningsBefore);
    for (const ContainerFindings& findings : findings_)
      for (const std::string& style : findings.missingStyles)
        warnMissingDimensionStyle(report, style);
    for (std::string& warning : materializing) {
      if (report->warnings.size() >= kDxfReportWarningLimit) break;
      report->warnings.push_back(std::move(warning));
    }
    report->checks.push_back("PASS: shuffled multi-core geometry decode completed with " +
                             std::to_string(report->decodeWorkers) +
                             " worker(s); commit order remains deterministic");
  }

  void buildRecoveryTree() {
    std::shared_ptr<ImportRecoveryTree> tree =
        makeImportRecoveryTree(parsed_, dxfPath_, [&](const std::string& name) {
          for (std::size_t c = 0; c < decodeOrder_.size(); ++c)
            if (decodeOrder_[c].name == name) return std::move(findings_[c].outcome);
          return DxfContainerOutcome{};
        });
    session_.document.importRecoveryTree = tree;
    session_.recoveryTree = std::move(tree);
    findings_.clear();
  }

  // Once, after every block has its components: nested definitions are measured first.
  void finishBlocks() {
    if (blocksFinished_) return;
    session_.document.blocks.refreshAllDefinitionBounds(session_.document);
    blocksFinished_ = true;
  }

  // Each container's run count is taken now, before the pass frees its columns.
  static std::vector<ContainerFindings> findingsOf(const std::vector<Container>& containers) {
    std::vector<ContainerFindings> findings(containers.size());
    for (std::size_t c = 0; c < containers.size(); ++c)
      findings[c].outcome.runCount = containers[c].runs();
    return findings;
  }

  DxfImportSession& session_;
  ParsedDxf& parsed_;
  const DwgImportOptions& options_;
  const std::filesystem::path& dxfPath_;
  const std::vector<Container> decodeOrder_;
  const DxfDecodePlan plan_;
  platform::WorkerPool pool_;
  DxfDecodeProgress progress_;
  std::vector<ContainerFindings> findings_;  // in the decode's order
  std::vector<RunRange> ranges_;
  std::vector<BuiltRange> slots_;
  bool blocksFinished_ = false;
  // Model space's text before this has gone back to the system; null before the first range.
  const char* textReleasedUpTo_ = nullptr;
  // While it runs, only the merge's appends write the store's appended lists. It stops after the
  // merge, or with this object when the pass throws; the session's store outlives both.
  std::optional<platform::PrefaultAhead> prefault_;
};

}  // namespace

void decodeAndMaterializeDxf(DxfImportSession& session, const std::filesystem::path& dxfPath) {
  ParallelMaterialize(session, dxfPath).run();
}

}  // namespace kv
