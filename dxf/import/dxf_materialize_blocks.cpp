/*
 * Builds the block side of an import: definitions from the parsed blocks, components from their
 * runs, and instances from the INSERTs of model space. Definitions come first, since the map from
 * block name to id decides which blocks are filled and which INSERTs can place anything. A run
 * then passes through two stages: its entities are made in the store, and the commit ties them to
 * a definition or places instances. A run that throws in either stage is quarantined, and the
 * import goes on with the next. Array cells and nested instances are charged against the session's
 * budgets before anything is made for them.
 */
#include <algorithm>
#include <exception>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "core/blocks/block_cycle_text.h"
#include "core/blocks/block_tree.h"
#include "core/text/ascii_upper.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dimension_style_check.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_geometry.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"
#include "dxf/import/internal/dimension_picture_rule.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

// Negative counts become zero, so -1 rows by 5 columns is an empty array. Multiplying in 64 bits
// keeps the product of two 32-bit counts from overflowing.
std::uint64_t cellCount(const DxfInsertGeometry& insert) {
  const auto rows = static_cast<std::uint64_t>(std::max(insert.rowCount, 0));
  const auto columns = static_cast<std::uint64_t>(std::max(insert.columnCount, 0));
  return rows * columns;
}

// The placement of one array cell; rows outer, columns inner.
AffineFunction2D cellPlacement(const DxfInsertGeometry& insert, const ParsedDxfBlock& target,
                               std::int32_t row, std::int32_t column) {
  // The offset is handed over unrotated, and composeInsertPlacement combines it with scale and
  // rotation. With a column spacing of 10 and a row spacing of 5, the cell at row 1, column 2 has
  // the offset (20, 5).
  const Vec2 offset{column * insert.columnSpacing, row * insert.rowSpacing};
  return composeInsertPlacement(insert.position, {target.baseX, target.baseY}, insert.xScale,
                                insert.yScale, insert.rotation, offset, insert.axisX, insert.axisY);
}

bool isXrefBlock(const ParsedDxfBlock& block) {
  return block.isXref || !block.xrefPath.empty();
}

using BlockNameSet = std::unordered_set<std::string, Fnv1aTextHash>;

// Sorts the blocks the container's runs reference into those that only DIMENSIONs the import
// rebuilds name and the others.
void sortBlockReferences(const DxfRecordTable& records, const DxfPropertyDb& db,
                         const ParsedDxf& parsed, double unitScale, BlockNameSet& pictures,
                         BlockNameSet& placed) {
  for (std::size_t run = 0; run < db.flags.size(); ++run) {
    // Block ids count from one and zero stands for no block, hence the subtraction below: id 1
    // reads blockNames[0].
    if ((db.flags[run] & kDxfRunReferencesBlock) == 0 || db.blockIds[run] == 0) continue;
    const std::string& name = db.blockNames[db.blockIds[run] - 1];
    bool rebuilt = false;
    // Testing the end of the type also takes in longer names such as ARC_DIMENSION. Only these
    // runs are decoded here; other references count as placed without that cost.
    if (asciiUpperCopy(records[db.firsts[run]].type).ends_with("DIMENSION")) {
      DecodedDxfEntity decoded =
          decodeDxfRun(records, db, run, unitScale, DxfDecodeDetail::kForMaterializing, &parsed);
      // As its run decides when it is made: one the rebuild would draw otherwise than its style
      // says shows as its block, which is then kept.
      if (auto* dimension = std::get_if<DxfDimensionGeometry>(&decoded.geometry)) {
        applyDimensionStyle(parsed, unitScale, *dimension);
        rebuilt = dxf_internal::dimensionRebuildsAsFiled(*dimension);
      }
    }
    (rebuilt ? pictures : placed).insert(name);
  }
}

// The blocks that draw only dimensions the import rebuilds from their reference points: the
// rebuilt dimension draws itself and a save writes a picture of its own, so such a block would
// stay behind as a definition nothing shows, and a drawing saved and opened again would gather
// one more with every save.
BlockNameSet rebuiltDimensionPictures(const ParsedDxf& parsed, double unitScale) {
  BlockNameSet pictures;
  BlockNameSet placed;
  sortBlockReferences(parsed.records, parsed.propertyDb, parsed, unitScale, pictures, placed);
  for (const auto& [name, block] : parsed.blocks)
    sortBlockReferences(block.records, block.propertyDb, parsed, unitScale, pictures, placed);
  // One reference of another kind is enough to keep a block. If a rebuilt dimension and an INSERT
  // both name it, it is in both sets and leaves the pictures here.
  for (const std::string& name : placed)
    pictures.erase(name);
  return pictures;
}

// The LAYOUT of each paper-space block, by block key: found through the block record a LAYOUT
// names, else through the LAYOUT a block record names. The first of several wins.
std::unordered_map<std::string, const DxfLayoutRecord*> layoutsByBlock(const ParsedDxf& parsed) {
  // The pointers lead into parsed.layouts, so the result is good only while that list stays
  // unchanged.
  std::unordered_map<std::string, const DxfLayoutRecord*> found;
  std::unordered_map<std::string, const DxfLayoutRecord*> byHandle;
  for (const DxfLayoutRecord& layout : parsed.layouts) {
    if (!layout.handle.empty()) byHandle.emplace(layout.handle, &layout);
    const auto record = parsed.blockRecords.find(layout.blockRecordHandle);
    if (record != parsed.blockRecords.end()) found.emplace(record->second.blockKey, &layout);
  }
  // emplace leaves existing entries alone, so this second way only fills in blocks that the first
  // loop found no LAYOUT for.
  for (const auto& [handle, record] : parsed.blockRecords) {
    const auto layout = byHandle.find(record.layoutHandle);
    if (layout != byHandle.end()) found.emplace(record.blockKey, layout->second);
  }
  return found;
}

}  // namespace

bool isDxfLayoutBlockName(std::string_view name) {
  const std::string upper = asciiUpperCopy(name);
  return upper.starts_with("*MODEL_SPACE") || upper.starts_with("*PAPER_SPACE");
}

bool DxfImportSession::createBlockDefinitions() {
  if (parsed == nullptr) return false;
  // Worked out over the whole file before the first definition is added, because a reference in a
  // later block can still turn a picture into a block that must be kept.
  const BlockNameSet pictures = rebuiltDimensionPictures(*parsed, unitScale);
  const std::unordered_map<std::string, const DxfLayoutRecord*> layouts = layoutsByBlock(*parsed);
  for (const auto& [name, block] : parsed->blocks) {
    // Comes before the skips below, so that empty layout blocks and dimension pictures are listed
    // too.
    if (block.records.empty()) emptyBlockNames.insert(name);
    // Every paper-space layout is kept as a definition no insert places, so that the model view
    // leaves it out and a save writes it back under its name; one that neither holds anything
    // nor has a name keeps nothing. Model space is no definition.
    const auto layout = layouts.find(name);
    if (isDxfLayoutBlockName(name) && (!name.starts_with(kDxfPaperSpaceBlock) ||
                                       (block.records.empty() && layout == layouts.end())))
      continue;
    if (pictures.contains(name)) continue;
    // The definition keeps the name's case as the file writes it.
    const std::uint32_t id = document.blocks.addDefinition(
        block.name.empty() ? name : block.name, block.handle, {block.baseX, block.baseY});
    if (layout != layouts.end())
      document.blocks.setDefinitionLayout(id, layout->second->name, layout->second->tabOrder);
    // This entry is what lets later steps see the block. Without one, materializeBlocks passes
    // over its runs and an INSERT of it places nothing.
    blockDefinitionIds[name] = id;
    document.blocks.setDefinitionBaseZ(id, block.baseZ);
    if (block.isXref)
      document.blocks.setDefinitionXrefPath(id, true, block.isOverlay, block.xrefPath);
    findAttributeDefinitions(name, block);
  }
  return true;
}

// Both budgets are tested before either is charged, so a refused INSERT uses up nothing and a
// smaller one after it may still fit.
bool DxfImportSession::admitInsert(dxf_internal::DxfInstanceCount placed, std::uint64_t records,
                                   const std::string& blockName) {
  // An array (a MINSERT of more than one cell) is refused by its own cells, which its rows and
  // columns set; a plain INSERT by what its nesting expands to.
  const bool array = records > 1;
  const std::string cellsText = "MINSERT array of " + std::to_string(records) + " cells";
  const auto refuse = [&](dxf_internal::DxfInstanceCount count, std::uint64_t limit) {
    refuseBlockStructure((array ? cellsText + " expands to " : "DXF block nesting expands to ") +
                         dxf_internal::instanceCountText(count) + " instances (limit " +
                         std::to_string(limit) + ") under block " + blockName);
    return false;
  };
  // The sum saturates, so a huge nested count cannot wrap round to a small number and pass the
  // test.
  const dxf_internal::DxfInstanceCount placedInAll =
      dxf_internal::saturatingAdd(instancesPlaced, placed);
  // Reaching the limit exactly is allowed. With the default budget and 9,999,990 instances placed,
  // an INSERT of 10 more passes and one of 11 is refused.
  if (placedInAll > instanceBudget) return refuse(placedInAll, instanceBudget);
  const dxf_internal::DxfInstanceCount recordsInAll =
      dxf_internal::DxfInstanceCount{insertRecordsMade} + records;
  if (recordsInAll > insertRecordBudget) {
    if (!array) return refuse(recordsInAll, insertRecordBudget);
    refuseBlockStructure(cellsText + " (limit " +
                         std::to_string(std::min(instanceBudget, kDxfArrayRecordAllowance)) +
                         ") under block " + blockName);
    return false;
  }
  // Both sums are now known to be within 64-bit budgets, so narrowing them loses nothing.
  instancesPlaced = static_cast<std::uint64_t>(placedInAll);
  insertRecordsMade = static_cast<std::uint64_t>(recordsInAll);
  return true;
}

// The first reason is kept even when there is no report. With one, the counter goes on rising
// after the warning list is full.
void DxfImportSession::refuseBlockStructure(const std::string& reason) {
  if (blockRefusal.empty()) blockRefusal = reason;
  if (report == nullptr) return;
  ++report->unsupportedGeometricEntities;
  if (report->warnings.size() < kDxfReportWarningLimit) report->warnings.push_back(reason);
}

// Adds one component to the containing definition for each cell of the array. Unless both the
// target block and its definition exist, nothing is added.
void DxfImportSession::addNestedInsertComponents(std::uint32_t definitionId,
                                                 const DecodedDxfEntity& entity,
                                                 const DxfInsertGeometry& insert) {
  const auto target = parsed->blocks.find(insert.blockName);
  const auto targetId = blockDefinitionIds.find(insert.blockName);
  if (target == parsed->blocks.end() || targetId == blockDefinitionIds.end()) return;
  BlockTree& blocks = document.blocks;
  // Covers a block that inserts itself and one that would close a longer loop. If B already
  // contains A, an INSERT of B inside A is refused. The test sees only components added so far, so
  // in a loop it is the reference that would close it that is dropped, while the earlier ones
  // stay.
  if (targetId->second == definitionId ||
      blocks.definitionReaches(targetId->second, definitionId)) {
    refuseBlockStructure(nestedInsertCycleText(blocks, definitionId, targetId->second));
    return;
  }
  // The components are placed only where an instance of this block is, so they are counted
  // there; here they are records.
  const std::uint64_t cells = cellCount(insert);
  // Zero instances are charged, but the cells count as records: a nested array of 4 by 5 takes 20
  // from the record budget.
  if (!admitInsert(0, cells, insert.blockName)) return;
  // Worked out once, for the cell at row 0, column 0, and copied to the other cells.
  const std::vector<BlockAttributeValue> values =
      attributeValues(insert, cellPlacement(insert, target->second, 0, 0));
  const EntityStyle insertStyle = entityStyleFor(entity.properties);
  for (std::int32_t row = 0; row < insert.rowCount; ++row) {
    for (std::int32_t column = 0; column < insert.columnCount; ++column) {
      // The cycle test above holds for every cell.
      const std::uint64_t component = blocks.addNestedInsertUnchecked(
          definitionId, targetId->second, cellPlacement(insert, target->second, row, column),
          entity.properties.handle);
      // Zero means that no component was made, so there is nothing to look up or style.
      if (component == 0) continue;
      if (insert.source) blocks.setComponentTextSource(component, insert.source);
      BlockComponent* placed = blocks.findComponent(component);
      placed->insertStyle = insertStyle;
      // The values are written straight into the component, past the tree's own functions, so the
      // revision has to be raised by hand.
      if (!values.empty()) {
        placed->attributeValues = values;
        blocks.bumpRevision();
      }
    }
  }
}

// Works on the given store and leaves the session untouched; linking the entities to a block is
// left to commitRun. Besides plain geometry, an INSERT can yield entities here: its loose
// attribute texts and its drawn pieces. Other outcomes of the decode give an empty list.
std::vector<std::uint64_t> DxfImportSession::materializeRunEntities(
    GeometryStore& store, const ParsedDxfBlock* block, const DecodedDxfEntity& entity) const {
  std::vector<std::uint64_t> ids;
  std::uint16_t addedFlags = 0;
  if (entity.status == DecodedDxfStatus::kGeometry) {
    ids = materializeEntity(store, entity, AffineFunction2D{}, block != nullptr);
  } else if (const auto* insert = std::get_if<DxfInsertGeometry>(&entity.geometry)) {
    ids = looseAttributeTexts(store, *insert, block != nullptr);
    if (!insert->pieces.empty()) {
      // The pieces are made as one composite entity under the type name and properties of the
      // original record, so they take its style.
      DecodedDxfEntity drawn;
      drawn.status = DecodedDxfStatus::kGeometry;
      drawn.typeName = entity.typeName;
      drawn.properties = entity.properties;
      drawn.geometry = DxfCompositeGeometry{insert->pieces};
      try {
        const std::vector<std::uint64_t> made =
            materializeEntity(store, drawn, AffineFunction2D{}, block != nullptr);
        ids.insert(ids.end(), made.begin(), made.end());
      } catch (...) {
        // The attribute texts were already in the store when the pieces failed, so they have to go
        // as well.
        for (const std::uint64_t id : ids)
          store.eraseEntity(id);
        throw;
      }
    }
    // The texts and pieces stand in for part of the insert, so an invisible insert hides them too.
    if (entity.properties.invisible) addedFlags |= kStyleInvisible;
  }
  // Applies to plain geometry as well as to what an INSERT yields, and adds to an invisible flag
  // set above.
  if (block != nullptr && isXrefBlock(*block)) addedFlags |= kStyleXrefMember;
  if (addedFlags == 0) return ids;
  try {
    for (const std::uint64_t id : ids) {
      // Starts from the style the entity already has, because setting a fresh one would lose its
      // other properties. The flags are added with OR for the same reason.
      EntityStyle style;
      if (const EntityStyle* existing = store.entityStyle(id)) style = *existing;
      style.flags |= addedFlags;
      store.setEntityStyle(id, style);
    }
  } catch (...) {
    // Entities flagged before the failure are erased too, so the caller never has to deal with
    // half a run.
    for (const std::uint64_t id : ids)
      store.eraseEntity(id);
    throw;
  }
  return ids;
}

// Handles the nested INSERT first and then the run's own entities. One run can need both, as an
// INSERT with loose attribute texts does.
void DxfImportSession::commitBlockRun(std::uint32_t definitionId, const DecodedDxfEntity& entity,
                                      std::span<const std::uint64_t> ids,
                                      const DxfAttributeDefinition* attributeDefinition) {
  if (entity.status == DecodedDxfStatus::kInsert) {
    if (const auto* insert = std::get_if<DxfInsertGeometry>(&entity.geometry))
      addNestedInsertComponents(definitionId, entity, *insert);
  }
  try {
    for (const std::uint64_t id : ids) {
      // An INSERT's own entities are its loose attributes; another record's are what it draws.
      const std::string& name =
          entity.status == DecodedDxfStatus::kInsert && entity.typeName == "INSERT"
              ? "ATTRIB"
              : entity.typeName;
      const std::uint64_t component =
          document.blocks.addComponent(definitionId, id, name, entity.properties.handle);
      if (report != nullptr) ++report->blockLeavesMaterialized;
      // Only the run that makes an attribute definition comes with one; its components are tagged
      // so that they can be matched with the values of an INSERT.
      if (attributeDefinition == nullptr || component == 0) continue;
      document.blocks.findComponent(component)->attributeTag = attributeDefinition->tag;
      document.blocks.bumpRevision();
    }
  } catch (...) {
    // Goes through all the ids, including those that had no component yet. The components go
    // before their entity, so that none is left pointing at an erased one.
    for (const std::uint64_t id : ids) {
      document.blocks.removeComponentsReferencing(definitionId, id);
      document.store.eraseEntity(id);
    }
    throw;
  }
}

// The second stage of a run, which needs its entities to be in the document's store already. The
// container name doubles as the block's key when the attribute definition is looked up, so for a
// block it has to be the key of the parsed block map.
void DxfImportSession::commitRun(const std::string& containerName, const ParsedDxfBlock* block,
                                 std::uint32_t definitionId, const DxfRecordTable& records,
                                 const DxfPropertyDb& propertyDb, std::uint64_t runIndex,
                                 DecodedDxfEntity& entity, std::span<const std::uint64_t> ids) {
  try {
    if (block != nullptr) {
      commitBlockRun(definitionId, entity, ids,
                     entity.typeName == "ATTDEF" ? attributeDefinitionOfRun(containerName, runIndex)
                                                 : nullptr);
    } else if (entity.status == DecodedDxfStatus::kInsert) {
      // The result is not needed: a refused or missing block has been reported by then and is no
      // exception, so the run still gets its outcome recorded below.
      materializeInsert(entity);
    }
    recordImportRecoveryOutcome(*this, entity, runIndex);
  } catch (const std::exception& error) {
    quarantineFailedRun(containerName, records, propertyDb, runIndex, entity, error.what());
  }
  // Reached after success and after quarantine alike, so that the count of finished runs can get
  // to the total.
  reportMaterializeProgress();
}

// Needs createBlockDefinitions to have run, as it fills only blocks that have an id. Each decoded
// entity goes through the same two stages as a model-space run, with its index serving as the run
// number.
bool DxfImportSession::materializeBlocks() {
  if (parsed == nullptr) return false;
  for (auto& [name, block] : parsed->blocks) {
    const auto found = blockDefinitionIds.find(name);
    if (found == blockDefinitionIds.end()) continue;
    // Makes room for about one component per run, which spares repeated reallocation in large
    // blocks. It is only a hint: an array or a composite may add more, and an empty run adds none.
    if (BlockDefinition* definition = document.blocks.findDefinition(found->second))
      definition->components.reserve(block.decodedEntities.size());
    for (std::size_t i = 0; i < block.decodedEntities.size(); ++i)
      materializeRun(name, &block, found->second, block.records, block.propertyDb, i,
                     block.decodedEntities[i]);
  }
  // Once, after every block has its components: nested definitions are measured first.
  document.blocks.refreshAllDefinitionBounds(document);
  return true;
}

// Places one instance per cell. It returns false without a warning when the block is known but has
// no definition, as with model space or a dimension picture; a block the file does not hold at all
// is counted and warned about.
bool DxfImportSession::materializeInsert(const DecodedDxfEntity& entity) {
  const auto* insert = std::get_if<DxfInsertGeometry>(&entity.geometry);
  if (insert == nullptr || parsed == nullptr) return false;
  const auto target = parsed->blocks.find(insert->blockName);
  if (target == parsed->blocks.end()) {
    if (report != nullptr) {
      ++report->unsupportedGeometricEntities;
      if (report->warnings.size() < kDxfReportWarningLimit)
        report->warnings.push_back("Missing block definition: " + insert->blockName);
    }
    return false;
  }
  const auto targetId = blockDefinitionIds.find(insert->blockName);
  if (targetId == blockDefinitionIds.end()) return false;
  // Nested instances are not made: the definitions place them wherever an instance is, as the
  // leaf walk shows them, so a cell costs one instance however deep its block nests.
  const dxf_internal::DxfInstanceCount nested =
      nestedInstances.below(document.blocks, targetId->second);
  const std::uint64_t cells = cellCount(*insert);
  // The cell's own instance plus those nested in it. With 3 nested, a cell counts 4, so an array
  // of 2 by 5 asks for 40 instances but only 10 records.
  const dxf_internal::DxfInstanceCount perCell = dxf_internal::saturatingAdd(1, nested);
  if (!admitInsert(dxf_internal::saturatingMultiply(cells, perCell), cells, insert->blockName))
    return false;
  const EntityStyle insertStyle = entityStyleFor(entity.properties);
  // Placed for the first cell; the loop below gives the same values to every instance of the
  // array.
  const std::vector<BlockAttributeValue> values =
      attributeValues(*insert, cellPlacement(*insert, target->second, 0, 0));
  std::vector<std::uint64_t> created;
  try {
    for (std::int32_t row = 0; row < insert->rowCount; ++row) {
      for (std::int32_t column = 0; column < insert->columnCount; ++column) {
        const std::uint64_t instance = document.blocks.addInstance(
            targetId->second, cellPlacement(*insert, target->second, row, column), 0, 0,
            entity.properties.handle);
        created.push_back(instance);
        document.blocks.findInstance(instance)->insertStyle = insertStyle;
        if (insert->source) document.blocks.setInstanceTextSource(instance, insert->source);
        if (!values.empty()) {
          document.blocks.findInstance(instance)->attributeValues = values;
          document.blocks.bumpRevision();
        }
        // Admitted, so within the instance budget.
        if (report != nullptr)
          report->blockInstancesPreserved += static_cast<std::uint64_t>(perCell);
      }
    }
  } catch (...) {
    // Takes back the cells made before the failure, so that a quarantined INSERT does not stay
    // behind as part of an array. The exception goes on to commitRun, which does the quarantine.
    for (const std::uint64_t instance : created)
      document.blocks.removeInstance(instance);
    throw;
  }
  // False for an array with no rows or no columns, which passes the budgets with zero cells and
  // places nothing.
  return !created.empty();
}

// The null block marks the run as model space, and definition id 0 goes unused on that path.
// parsed must be set and runIndex must lie within decodedEntities, as neither is checked here.
void DxfImportSession::materializeModelSpaceRun(std::uint64_t runIndex) {
  materializeRun("ModelSpace", nullptr, 0, parsed->records, parsed->propertyDb, runIndex,
                 parsed->decodedEntities[runIndex]);
}

// Runs both stages one after the other on the document's own store. Calling materializeRunEntities
// and commitRun separately gives the same result when the entities are made elsewhere first.
void DxfImportSession::materializeRun(const std::string& containerName, const ParsedDxfBlock* block,
                                      std::uint32_t definitionId, const DxfRecordTable& records,
                                      const DxfPropertyDb& propertyDb, std::uint64_t runIndex,
                                      DecodedDxfEntity& entity) {
  std::vector<std::uint64_t> ids;
  try {
    ids = materializeRunEntities(document.store, block, entity);
  } catch (const std::exception& error) {
    // The store stage has already erased its entities, so only the outcome is recorded. Progress
    // is counted here because this path returns before commitRun would do it; a run is counted
    // once either way.
    quarantineFailedRun(containerName, records, propertyDb, runIndex, entity, error.what());
    reportMaterializeProgress();
    return;
  }
  commitRun(containerName, block, definitionId, records, propertyDb, runIndex, entity, ids);
}

// Called once per finished run. Without options nobody is listening, and the runs are not even
// counted.
void DxfImportSession::reportMaterializeProgress() {
  if (options == nullptr) return;
  ++materializedRuns;
  if (materializeProgressHeld) return;
  // Sends an event at each 128th run and at the last one: 300 runs give events at 128, 256 and
  // 300.
  if (materializedRuns != totalRuns && materializedRuns % 128 != 0) return;
  // Materialisation covers the stretch from 0.68 to 0.85 of the whole import, so half the runs
  // done reports 0.765. The cap keeps the figure in that range if more runs are counted than were
  // announced, and a total of zero counts as done.
  const double done =
      totalRuns == 0 ? 1.0 : std::min(static_cast<double>(materializedRuns) / totalRuns, 1.0);
  options->reportProgress(4, materializedRuns, totalRuns, 0.68 + 0.17 * done, workers,
                          "Materializing object database");
}

void DxfImportSession::releaseMaterializeProgress() {
  materializeProgressHeld = false;
  // Replays the count from zero, so that the held events go out with the run numbers they would
  // have had. After 200 held runs of 300, one event goes out, for run 128, and the count stands at
  // 200 again. The flag has to be cleared first, or the replay would send nothing.
  const std::uint64_t held = materializedRuns;
  materializedRuns = 0;
  for (std::uint64_t run = 0; run < held; ++run)
    reportMaterializeProgress();
}

}  // namespace kv
