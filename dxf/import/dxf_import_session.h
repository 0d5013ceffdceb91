// The working state of one DXF import: the drawing being built, what it is built from, and the
// steps that carry decoded runs into it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/blocks/attribute_placement.h"
#include "core/blocks/block_records.h"
#include "core/geometry/affine_function.h"
#include "core/hash/fnv1a.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "dxf/dxf_record_table.h"
#include "dxf/import/internal/nested_instance_count.h"

namespace kv {

struct DecodedDxfEntity;
struct DxfEntityProperties;
struct DxfPropertyDb;
struct DxfInsertGeometry;
struct DwgValidationReport;
struct DwgImportOptions;
struct ImportRecoveryTree;
struct ParsedDxf;
struct ParsedDxfBlock;

// Warning lists the DXF reader writes stop growing here; the counters beside them go on.
inline constexpr std::size_t kDxfReportWarningLimit = 128;

// Block instances one import may place in all, nested ones included. The document holds a nested
// instance once, in its definition, but every walk over the drawing's leaves visits each one, so
// a few bytes of nested blocks or MINSERT arrays could otherwise ask for billions of visits.
inline constexpr std::uint64_t kDefaultDxfInstanceBudget = 10'000'000;
// Block instances and nested INSERT components one import may make beyond one for each INSERT of
// the file, as a MINSERT makes one for every cell of its array: a bound on their memory.
inline constexpr std::uint64_t kDxfArrayRecordAllowance = 1'000'000;
// What one of those records takes with its entries in the block tree's indexes.
inline constexpr std::uint64_t kDxfInsertRecordBytes =
    std::max(sizeof(BlockInstance), sizeof(BlockComponent)) + 32;
static_assert(kDxfArrayRecordAllowance * kDxfInsertRecordBytes <= (std::uint64_t{384} << 20),
              "the records of INSERT arrays would outgrow the memory meant for them");

// The attribute definition of a block that its INSERTs' ATTRIBs of one tag fill in: the first
// ATTDEF of that tag (in any letter case) whose value is not constant.
struct DxfAttributeDefinition {
  std::string tag;        // as written
  std::uint64_t run = 0;  // in the block's runs
  TextPlacement text;     // in the block's coordinates, millimetres
};

struct Fnv1aTextHash {
  using is_transparent = void;  // finds by string_view in maps with std::equal_to<>
  std::size_t operator()(std::string_view text) const {
    return static_cast<std::size_t>(fnv1a64(text));
  }
};

// Collects the ids materialisation creates for one run, so a run that fails halfway can take
// back what it made.
struct DxfEntitySink {
  void add(std::uint64_t id);

  std::vector<std::uint64_t> ids;
  // The composed source placed on every id when the run's path carries one; may be empty.
  std::shared_ptr<const CadEntitySource> source;
  GeometryStore* store = nullptr;
};

struct DxfImportSession {
  // False when parsed is null. Layout blocks (model and paper space) are containers, not
  // definitions, and get none; nor do the blocks that only draw dimensions the import rebuilds.
  // Also finds every block's attribute definitions.
  bool createBlockDefinitions();
  // The attribute definition of the block (its key in the parsed block map) for the tag, in any
  // letter case; null when it has none.
  const DxfAttributeDefinition* attributeDefinition(std::string_view blockKey,
                                                    std::string_view tag) const;
  // The attribute definition that run of the block makes; null for every other run.
  const DxfAttributeDefinition* attributeDefinitionOfRun(std::string_view blockKey,
                                                         std::uint64_t run) const;
  EntityStyle entityStyleFor(const DxfEntityProperties& properties) const;
  // The ids made, in creation order; empty unless the run holds geometry. Store exceptions
  // leave it, after the entities already made were erased. Reads the session only, so workers
  // may call it at once for distinct stores.
  std::vector<std::uint64_t> materializeEntity(GeometryStore& store, const DecodedDxfEntity& entity,
                                               const AffineFunction2D& placement,
                                               bool blockComponent) const;
  // The store side of one run of model space (block null) or of a block: its entities, as
  // block components and reference members where the block says so. Empty unless the run
  // holds geometry; throws like materializeEntity, leaving nothing behind.
  std::vector<std::uint64_t> materializeRunEntities(GeometryStore& store,
                                                    const ParsedDxfBlock* block,
                                                    const DecodedDxfEntity& entity) const;
  // The rest of a run whose entities (ids, in the document's store) are made: a block's
  // components or nested inserts, a model-space INSERT's instances, then the run's outcome in
  // the report. A run that fails here is quarantined like one whose store refused it.
  void commitRun(const std::string& containerName, const ParsedDxfBlock* block,
                 std::uint32_t definitionId, const DxfRecordTable& records,
                 const DxfPropertyDb& propertyDb, std::uint64_t runIndex, DecodedDxfEntity& entity,
                 std::span<const std::uint64_t> ids);
  // False when parsed is null. Ends with one bounds refresh over every definition.
  bool materializeBlocks();
  // True when at least one block instance was created for the model-space INSERT.
  bool materializeInsert(const DecodedDxfEntity& entity);
  void reportMaterializeProgress();
  // Sends the materialisation events held back since materializeProgressHeld was set, as they
  // would have gone out, and sends the later ones as they come.
  void releaseMaterializeProgress();
  // Counts the run's outcome and materialises it; a run whose materialisation throws is
  // quarantined with its message instead and leaves nothing behind.
  void materializeModelSpaceRun(std::uint64_t runIndex);

  Document document;                      // reaches the caller only when the whole import succeeds
  DwgValidationReport* report = nullptr;  // may be null
  ParsedDxf* parsed = nullptr;            // read only, except its decoded runs
  const DwgImportOptions* options = nullptr;  // may be null
  double unitScale = 1.0;                     // millimetres per drawing unit
  std::uint64_t materializedRuns = 0;
  std::uint64_t totalRuns = 0;  // model-space runs plus the runs of every parsed block
  std::uint32_t workers = 1;    // the decode's worker count, shown in progress events
  // While set, materialisation counts its runs without sending progress events, so that they
  // follow the decode's own when both run in one pass.
  bool materializeProgressHeld = false;
  // Upper-cased layer name -> layer id; "0" -> 0.
  std::unordered_map<std::string, std::uint32_t, Fnv1aTextHash> layerIds;
  // Block name as the parsed block map holds it -> definition id.
  std::unordered_map<std::string, std::uint32_t, Fnv1aTextHash> blockDefinitionIds;
  // The blocks that hold nothing, by their upper-cased names, taken before the materialisation
  // releases the records it is done with.
  std::unordered_set<std::string, Fnv1aTextHash> emptyBlockNames;
  // Block name as the parsed block map holds it -> its attribute definitions, in run order.
  std::unordered_map<std::string, std::vector<DxfAttributeDefinition>, Fnv1aTextHash,
                     std::equal_to<>>
      attributeDefinitions;
  // The limits on the instances the import places in all, nested ones included, and on the
  // instance and component records its INSERTs make; tests lower them.
  std::uint64_t instanceBudget = kDefaultDxfInstanceBudget;
  std::uint64_t insertRecordBudget = kDefaultDxfInstanceBudget;
  std::uint64_t instancesPlaced = 0;
  std::uint64_t insertRecordsMade = 0;
  // The first INSERT refused for the structure of its blocks (nesting beyond a limit, a reference
  // cycle): the reason the import gives when it ends with nothing to show.
  std::string blockRefusal;
  // Counts for the definitions of this import once all of them have their components.
  dxf_internal::NestedInstanceCounter nestedInstances;
  // The document's recovery tree, kept writable so failing runs can still be listed.
  std::shared_ptr<ImportRecoveryTree> recoveryTree;

 private:
  void findAttributeDefinitions(const std::string& blockKey, const ParsedDxfBlock& block);
  // The values an INSERT's ATTRIBs give the attribute definitions of its block, placed for the
  // instance at firstCell.
  std::vector<BlockAttributeValue> attributeValues(const DxfInsertGeometry& insert,
                                                   const AffineFunction2D& firstCell) const;
  // The ATTRIBs of an INSERT whose block has no attribute definition for them, as texts of
  // their own (block components when blockComponent is set).
  std::vector<std::uint64_t> looseAttributeTexts(GeometryStore& store,
                                                 const DxfInsertGeometry& insert,
                                                 bool blockComponent) const;
  // Nested INSERT components of a block's INSERT or MINSERT run.
  void addNestedInsertComponents(std::uint32_t definitionId, const DecodedDxfEntity& entity,
                                 const DxfInsertGeometry& insert);
  // The block side of a block's run: nested inserts, and one component per entity made (tagged
  // when the run makes the attribute definition given).
  void commitBlockRun(std::uint32_t definitionId, const DecodedDxfEntity& entity,
                      std::span<const std::uint64_t> ids,
                      const DxfAttributeDefinition* attributeDefinition);
  // Materialises one run into the document's store and commits it.
  void materializeRun(const std::string& containerName, const ParsedDxfBlock* block,
                      std::uint32_t definitionId, const DxfRecordTable& records,
                      const DxfPropertyDb& propertyDb, std::uint64_t runIndex,
                      DecodedDxfEntity& entity);
  // Takes what an INSERT of the block places, nested instances included, and the records it
  // makes from the budgets before anything is made; false, refused as refuseBlockStructure does
  // with the count and the limit, when either does not fit.
  bool admitInsert(dxf_internal::DxfInstanceCount placed, std::uint64_t records,
                   const std::string& blockName);
  // Counts and warns like an unsupported entity, and keeps the first reason as blockRefusal.
  void refuseBlockStructure(const std::string& reason);
  // Counts and warns like a run the decode quarantined, lists it under its container's branch
  // of the recovery tree with its rows, and marks the decoded run quarantined.
  void quarantineFailedRun(const std::string& containerName, const DxfRecordTable& records,
                           const DxfPropertyDb& propertyDb, std::uint64_t runIndex,
                           DecodedDxfEntity& entity, const std::string& message);
};

// Layout blocks (*MODEL_SPACE, *PAPER_SPACE, *PAPER_SPACE0 ...) are containers of the drawing's
// spaces, compared without regard to ASCII case.
bool isDxfLayoutBlockName(std::string_view name);

}  // namespace kv
