// A whole staged DWG drawing as native content: definitions with their members, nested INSERTs,
// clips and attributes, the dynamic-block links, and the model-space records and instances.
// Everything is built in a working document that replaces the target only on success.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/blocks/block_cycle_text.h"
#include "core/blocks/block_nesting.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/clip/xclip_boundary.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/materialize/dwg_entity_materializer.h"
#include "dwg/materialize/dwg_materialize.h"
#include "dwg/semantic/dwg_definition_graph.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"

namespace kv {
namespace {

// Progress is reported once per this many entities, which keeps the callback from running for each
// of them.
constexpr std::uint64_t kProgressStride = 8192;
constexpr std::size_t kCircleScratchPoints = 513;

// Sticks at the largest value instead of wrapping, so a huge total cannot turn into a small one
// and slip under the cell limit. Adding 3 to UINT64_MAX - 1 gives UINT64_MAX.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The cells an INSERT places: columns times rows, none when either is not positive.
std::uint64_t arrayCells(const DwgStagedEntity& insert) {
  // The sign is tested before the casts, because a negative count would become an enormous
  // unsigned one. 3 columns and 4 rows give 12 cells.
  if (insert.columns <= 0 || insert.rows <= 0) return 0;
  return static_cast<std::uint64_t>(insert.columns) * static_cast<std::uint64_t>(insert.rows);
}

// Empty, or starting with '*', once every external-reference prefix is gone.
bool isAnonymousName(std::string_view name) {
  const std::string_view bare = withoutReferencePrefixes(name);
  return bare.empty() || bare.front() == '*';
}

// A boundary of fewer than three points encloses no area, so such a clip is ignored and the INSERT
// stays unclipped.
bool usableClip(const XclipBoundary& clip) {
  return clip.state == kXclipEnabled && clip.polygon.size() >= 3;
}

std::uint64_t pathPoints(const std::vector<std::vector<Vec2>>& paths) {
  std::uint64_t points = 0;
  for (const std::vector<Vec2>& path : paths)
    points += path.size();
  return points;
}

// One run of DwgSemanticStore::materializeInto.
class StagedDrawingMaterialization {
 public:
  // Staging, notes and error are kept by reference or pointer and must outlive the object. The
  // counters are not reset and the working document is moved away at the end, so one object serves
  // one run.
  StagedDrawingMaterialization(const DwgStagingDocument& staging, std::vector<std::string>* notes,
                               std::string* error, DwgSemanticProgress progress)
      : staging_(staging), notes_(notes), error_(error), progress_(std::move(progress)) {}

  // The steps depend on each other: the tables supply layerIds_, addDefinitions supplies
  // definitionIds_, and the entity order and tag maps must exist before the members are built.
  // Each failure returns before target is assigned.
  bool run(Document& target) {
    if (error_ != nullptr) error_->clear();
    working_.store.clear();
    if (!applyStagedDwgTables(staging_, working_, &layerIds_, error_)) return false;
    // Must come before countAndReserve, whose leak test looks handles up in the set filled here.
    collectMemberHandles();
    if (!countAndReserve()) return false;
    report("native-index", 0);
    if (!addDefinitions()) return false;
    linkDynamicSources();
    storeBaseElevations();
    buildEntityOrder();
    tagMaps_ = buildDwgDefinitionTagMaps(staging_);
    scratch_.reserve(kCircleScratchPoints);
    DwgEntityMaterializer materializer(layerIds_, staging_, working_.store, error_, scratch_,
                                       skippedTexts_);
    if (!materializeMembers(materializer)) return false;
    // Links between definitions arise as nested INSERTs are added, so cycles and nesting can be
    // judged only after all members are in. Both checks come before any root instance is placed on
    // top of a bad graph.
    const std::string graphDefect =
        blockGraphDefectText(working_.blocks, working_.blocks.definitionGraphDefect());
    if (!graphDefect.empty())
      return fail("DWG block definition graph contains a cycle or invalid edge: " + graphDefect);
    const std::string nesting = blockNestingRefusal(working_.blocks);
    if (!nesting.empty()) return fail(nesting);
    if (!materializeRoots(materializer)) return false;
    report("native-finalize-index", done_);
    report("native-block-bounds", done_);
    // Bounds are computed once at the end, when every definition has its members and clips, rather
    // than after each addition.
    working_.blocks.refreshAllDefinitionBounds(working_);
    report("native-complete", total());
    addClosingNotes();
    target = std::move(working_);
    return true;
  }

 private:
  std::uint64_t total() const { return staging_.entities.size(); }

  void report(std::string_view phase, std::uint64_t done) {
    if (progress_) progress_(done, total(), phase);
  }

  // done_ runs on through both passes. An entity with an owner is counted by materializeMembers
  // and one without by materializeRoots, so each is counted once and the sum reaches total(). With
  // 20000 entities, reports come at 8192, 16384 and 20000.
  void countStep(std::string_view phase) {
    ++done_;
    if (done_ % kProgressStride == 0 || done_ == total()) report(phase, done_);
  }

  bool fail(std::string message) {
    if (error_ != nullptr) *error_ = std::move(message);
    return false;
  }

  void note(std::string text) {
    if (notes_ != nullptr) notes_->push_back(std::move(text));
  }

  // Turns a staged block index into a document definition id. 0 stands for "no definition", which
  // covers the negative index of a model-space owner as well as one past the end.
  std::uint32_t definitionId(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= definitionIds_.size()) return 0;
    return definitionIds_[static_cast<std::size_t>(index)];
  }

  // The set holds views into the handles of the staged entities, so the staging document must not
  // change or go away while the run uses it.
  void collectMemberHandles() {
    memberHandles_.reserve(staging_.entities.size() / 2 + 1);
    for (const DwgStagedEntity& entity : staging_.entities) {
      if (entity.ownerDefinition >= 0 && !entity.handle.empty())
        memberHandles_.insert(entity.handle);
    }
  }

  // The same handle staged once inside a definition and once in model space means the model-space
  // copy would be drawn in addition to the block's own. With handle "2F" under definition 3 and
  // again with owner -1, the second is the leak. Entities without a handle cannot be matched and
  // are kept.
  bool isDefinitionLeak(const DwgStagedEntity& entity) const {
    return entity.ownerDefinition < 0 && !entity.handle.empty() &&
           memberHandles_.contains(entity.handle);
  }

  // Counts members per definition and the records to come, refusing arrays whose cells would
  // exhaust memory before anything is built.
  bool countAndReserve() {
    memberCounts_.assign(staging_.blocks.size(), 0);
    GeometryStore::ImportCounts counts;
    std::uint64_t cells = 0;
    std::uint64_t members = 0;
    std::uint64_t instances = 0;
    for (const DwgStagedEntity& entity : staging_.entities) {
      // materializeRoots skips the same entities by the same test, so they must not be counted as
      // cells or capacity here.
      if (isDefinitionLeak(entity)) {
        ++quarantined_;
        continue;
      }
      // An owner index past the last block must not index memberCounts_, so such an entity is not
      // counted as a member.
      const bool member = entity.ownerDefinition >= 0 &&
                          static_cast<std::size_t>(entity.ownerDefinition) < memberCounts_.size();
      if (member) {
        ++memberCounts_[static_cast<std::size_t>(entity.ownerDefinition)];
        ++members;
      }
      switch (static_cast<DwgStagedType>(entity.type)) {
        case DwgStagedType::Insert:
          // Member and root arrays both count towards the limit, but only root INSERTs become
          // instances. The continue skips entityCapacity, since an INSERT makes components or
          // instances and no store entity.
          cells = saturatingAdd(cells, arrayCells(entity));
          if (!member) instances = saturatingAdd(instances, arrayCells(entity));
          continue;
        case DwgStagedType::Viewport:
          continue;
        case DwgStagedType::Line:
          ++counts.lineCapacity;
          break;
        case DwgStagedType::Point:
          ++counts.pointCapacity;
          break;
        case DwgStagedType::Circle:
        case DwgStagedType::Arc:
          ++counts.pathCapacity;
          counts.pathPointCapacity += dwgCircularPointCount(entity);
          break;
        case DwgStagedType::Polyline:
          ++counts.pathCapacity;
          counts.pathPointCapacity += 4 * entity.vertices.size();
          break;
        case DwgStagedType::Text:
        case DwgStagedType::MText:
          ++counts.textCapacity;
          break;
        case DwgStagedType::MLine:
          counts.pathCapacity += entity.paths.size();
          counts.pathPointCapacity += pathPoints(entity.paths);
          break;
        case DwgStagedType::Dimension:
          ++counts.dimensionCapacity;
          break;
        // Types without a case of their own are reserved as surfaces, with one loop per staged
        // path.
        default:
          ++counts.surfaceCapacity;
          counts.surfaceLoopCapacity += entity.paths.size();
          counts.pathPointCapacity += pathPoints(entity.paths);
          break;
      }
      ++counts.entityCapacity;
    }
    // Exactly 5000000 cells still pass. One INSERT of 3000 columns by 2000 rows asks for 6000000
    // and is refused before any memory is reserved for it.
    if (cells > kMaxMaterializedArrayCells) {
      return fail("DWG INSERT arrays ask for more than " +
                  std::to_string(kMaxMaterializedArrayCells) +
                  " block instances and components (the staging entity limit)");
    }
    working_.store.reserveForImport(counts);
    working_.blocks.reserve(staging_.blocks.size(), members, instances);
    return true;
  }

  // The first block with a name keeps it. A second "Door" with source handle "2F" becomes
  // "Door__H_2F"; without a handle, block 7 becomes "Door__H_7", and "_7" is appended until the
  // name is free. An empty name is treated as "Unnamed".
  std::string uniqueName(std::size_t index) {
    const DwgStagedBlock& block = staging_.blocks[index];
    const std::string base = block.name.empty() ? std::string("Unnamed") : block.name;
    std::string name = base;
    if (usedNames_.contains(name)) {
      name += "__H_" + (block.sourceHandle.empty() ? std::to_string(index) : block.sourceHandle);
      while (usedNames_.contains(name))
        name += "_" + std::to_string(index);
    }
    usedNames_.insert(name);
    if (name != base)
      note("Duplicate BLOCK name preserved by source handle: " + base + " -> " + name);
    return name;
  }

  // All definitions are made before any member, so a nested INSERT can refer to a block staged
  // later than its parent. definitionIds_[i] always belongs to staging_.blocks[i], which the later
  // steps rely on when they index both.
  bool addDefinitions() {
    BlockTree& blocks = working_.blocks;
    definitionIds_.reserve(staging_.blocks.size());
    usedNames_.reserve(staging_.blocks.size());
    for (std::size_t i = 0; i < staging_.blocks.size(); ++i) {
      const DwgStagedBlock& block = staging_.blocks[i];
      const std::uint32_t id =
          blocks.addDefinition(uniqueName(i), block.sourceHandle, block.basePoint);
      definitionIds_.push_back(id);
      if (!blocks.setDefinitionXrefPath(id, block.isReference, block.isOverlay,
                                        block.referencePath))
        return fail("failed assigning DWG block/XREF provenance");
      blocks.findDefinition(id)->components.reserve(memberCounts_[i]);
    }
    return true;
  }

  void linkDynamicSources() {
    BlockTree& blocks = working_.blocks;
    const DwgDefinitionGraph graph = buildDwgDefinitionGraph(staging_);
    for (std::size_t i = 0; i < staging_.blocks.size(); ++i) {
      // A negative index means the block has no named ancestor, which is normal and gets no note.
      const std::int32_t a = i < graph.namedAncestor.size() ? graph.namedAncestor[i] : -1;
      if (a < 0 || static_cast<std::size_t>(a) >= definitionIds_.size()) continue;
      const std::uint32_t sourceId = definitionIds_[static_cast<std::size_t>(a)];
      BlockDefinition* source = blocks.findDefinition(sourceId);
      BlockDefinition* definition = blocks.findDefinition(definitionIds_[i]);
      // Links are one level deep and run from an anonymous definition to a named one, as from
      // "*U12" to "Door". A source that is itself linked, anonymous or the same definition is not
      // accepted. The names compared are those given by uniqueName, whose suffix leaves a leading
      // '*' in place.
      const bool linkable = source != nullptr && definition != nullptr && source != definition &&
                            !isAnonymousName(source->name) &&
                            source->dynamicSourceDefinitionId == 0 &&
                            isAnonymousName(definition->name);
      if (!linkable) {
        // A source that cannot be linked does not fail the import: the block keeps its own members
        // and loses only the link.
        note("Unresolved dynamic source for BLOCK " + staging_.blocks[i].name +
             "; evaluated geometry retained");
        continue;
      }
      if (definition->dynamicSourceDefinitionId != sourceId) {
        definition->dynamicSourceDefinitionId = sourceId;
        // The field is written directly and not through a BlockTree method, so the change has to
        // be announced here.
        blocks.bumpRevision();
      }
    }
  }

  void storeBaseElevations() {
    for (std::size_t i = 0; i < staging_.blocks.size(); ++i) {
      const double z = staging_.blocks[i].baseElevation;
      // Zero, infinite and NaN elevations are passed over, leaving the definition as addDefinition
      // made it.
      if (std::isfinite(z) && z != 0.0) working_.blocks.setDefinitionBaseZ(definitionIds_[i], z);
    }
  }

  // Sorts pointers, since the staging document is const. Both passes walk this list, so entities
  // are created in ascending handle order. The sort is stable: handles 5, 2, 5 give 2, then the
  // first 5, then the second, and entities sharing a handle value keep their staged order.
  void buildEntityOrder() {
    order_.resize(staging_.entities.size());
    for (std::size_t i = 0; i < order_.size(); ++i)
      order_[i] = &staging_.entities[i];
    std::stable_sort(order_.begin(), order_.end(),
                     [](const DwgStagedEntity* a, const DwgStagedEntity* b) {
                       return a->numericHandle < b->numericHandle;
                     });
  }

  // The placement of one array cell of an INSERT; false when it names no definition.
  bool cellPlacement(const DwgStagedEntity& insert, std::int32_t column, std::int32_t row,
                     AffineFunction2D& placement) const {
    const std::int32_t d = insert.definitionIndex;
    if (d < 0 || static_cast<std::size_t>(d) >= staging_.blocks.size()) return false;
    // The cell's offset is its column and row times the spacings: column 2 and row 1 with spacings
    // 10 and 5 give (20, 5), and the first cell gives (0, 0).
    placement =
        insertPlacementTransform(insert, staging_.blocks[static_cast<std::size_t>(d)].basePoint,
                                 {column * insert.columnSpacing, row * insert.rowSpacing});
    return true;
  }

  // Makes one component per array cell, each with its own style, clip and attribute values. An
  // INSERT with no positive column or row count adds nothing and still succeeds.
  bool addNestedInsert(const DwgStagedEntity& insert) {
    BlockTree& blocks = working_.blocks;
    const std::uint32_t parent = definitionId(insert.ownerDefinition);
    const std::uint32_t child = definitionId(insert.definitionIndex);
    for (std::int32_t r = 0; r < insert.rows; ++r) {
      for (std::int32_t c = 0; c < insert.columns; ++c) {
        AffineFunction2D placement;
        const std::uint64_t id =
            cellPlacement(insert, c, r, placement)
                ? blocks.addNestedInsertUnchecked(parent, child, placement, insert.handle)
                : 0;
        // An id of 0 covers both an INSERT that names no staged definition and one the block tree
        // turned down. Past this line the id is taken as valid, and the component is looked up
        // without a null test.
        if (id == 0) return fail("invalid nested block INSERT reference: " + insert.handle);
        if (insert.source && insert.source->kind == CadSourceKind::kSpatialMetadata)
          blocks.setComponentTextSource(id, insert.source);
        BlockComponent* component = blocks.findComponent(id);
        component->insertStyle = dwgOwnStyle(insert, staging_, layerIds_);
        if (usableClip(insert.clip) && component->kind == kBlockComponentNestedInsert) {
          // The generation goes one past the component's current value, so the new clip can be
          // told from the one it replaces.
          component->clip = makeClipStackEntry(true, insert.clip.inverted != 0, insert.clip.polygon,
                                               component->clip.generation + 1);
          blocks.bumpRevision();
        }
        if (!insert.attributes.empty()) {
          // Reads tagMaps_, which run fills before the members are materialized.
          component->attributeValues = buildInsertAttributes(staging_, tagMaps_, insert);
          blocks.bumpRevision();
        }
      }
    }
    return true;
  }

  bool materializeMembers(DwgEntityMaterializer& materializer) {
    for (const DwgStagedEntity* entity : order_) {
      if (entity->ownerDefinition < 0) continue;
      // Counted before the viewport is skipped, otherwise progress would stop short of the total.
      countStep("native-definitions");
      if (isType(*entity, DwgStagedType::Viewport)) continue;
      if (isType(*entity, DwgStagedType::Insert)) {
        if (!addNestedInsert(*entity)) return false;
        continue;
      }
      const DwgComponentContext context{working_, definitionIds_, entity->ownerDefinition,
                                        dwgComponentName(entity->type), *entity};
      if (!materializer.materializeComponent(*entity, AffineFunction2D{}, context)) {
        // The general message is used only when the materializer left no reason of its own. This
        // works because run clears the caller's string at the start.
        if (error_ != nullptr && error_->empty())
          *error_ =
              "failed to materialize/attach DWG block prototype entity, handle=" + entity->handle;
        return false;
      }
    }
    return true;
  }

  bool addRootInsert(const DwgStagedEntity& insert) {
    BlockTree& blocks = working_.blocks;
    const std::uint32_t definition = definitionId(insert.definitionIndex);
    for (std::int32_t r = 0; r < insert.rows; ++r) {
      for (std::int32_t c = 0; c < insert.columns; ++c) {
        AffineFunction2D placement;
        std::uint64_t id = 0;
        try {
          if (cellPlacement(insert, c, r, placement))
            id = blocks.addInstance(definition, placement, 0, 0, insert.handle);
        } catch (const std::invalid_argument&) {
          id = 0;
        }
        if (id == 0) return fail("failed to instantiate root DWG INSERT: " + insert.handle);
        BlockInstance* instance = blocks.findInstance(id);
        instance->insertStyle = dwgOwnStyle(insert, staging_, layerIds_);
        // A zero numeric handle means none was staged, so the instance keeps the source handle it
        // already has.
        if (insert.numericHandle != 0) instance->sourceHandle = insert.numericHandle;
        if (insert.source && insert.source->kind == CadSourceKind::kSpatialMetadata)
          blocks.setInstanceTextSource(id, insert.source);
        if (!insert.attributes.empty()) {
          instance->attributeValues = buildInsertAttributes(staging_, tagMaps_, insert);
          blocks.bumpRevision();
        }
        if (usableClip(insert.clip)) {
          instance->clip = makeClipStackEntry(true, insert.clip.inverted != 0, insert.clip.polygon,
                                              instance->clip.generation + 1);
          blocks.bumpRevision();
        } else if (insert.clip.state == kXclipUnresolved) {
          note("XCLIP metadata unresolved for INSERT " + insert.handle +
               "; source instance preserved unclipped");
        }
      }
    }
    return true;
  }

  // Runs after materializeMembers, when the definitions are complete and checked. Leaks and
  // viewports still count as progress steps but create nothing.
  bool materializeRoots(DwgEntityMaterializer& materializer) {
    for (const DwgStagedEntity* entity : order_) {
      if (entity->ownerDefinition >= 0) continue;
      countStep("native-root");
      if (isDefinitionLeak(*entity) || isType(*entity, DwgStagedType::Viewport)) continue;
      if (isType(*entity, DwgStagedType::Insert)) {
        if (!addRootInsert(*entity)) return false;
        continue;
      }
      if (!materializer.materializeRoot(*entity, AffineFunction2D{})) {
        if (error_ != nullptr && error_->empty())
          *error_ = "failed to materialize root DWG entity, handle=" + entity->handle;
        return false;
      }
    }
    return true;
  }

  // Called only on success, so a failed run leaves no summary, though notes made along the way
  // stay in the caller's list.
  void addClosingNotes() {
    if (skippedTexts_ != 0) note("empty_text_entities_skipped=" + std::to_string(skippedTexts_));
    if (quarantined_ != 0) {
      note("quarantined_definition_leaks=" + std::to_string(quarantined_) +
           "; root_source=*Model_Space");
    }
    note(
        "true_instancing=1; nested_block_instances=lazy; block_bounds=memoized; "
        "binding_layer=absent");
  }

  // memberHandles_, order_ and the tag maps all point into this document, so it has to stay
  // unchanged for the whole run.
  const DwgStagingDocument& staging_;
  std::vector<std::string>* notes_;
  std::string* error_;
  DwgSemanticProgress progress_;

  // Receives everything that is built; a failed run discards it together with the object.
  Document working_;
  std::vector<std::uint32_t> layerIds_;
  // Parallel to staging_.blocks: the entry at a staged index is the id of the definition made from
  // it.
  std::vector<std::uint32_t> definitionIds_;
  std::unordered_set<std::string> usedNames_;
  std::vector<std::uint64_t> memberCounts_;
  std::unordered_set<std::string_view> memberHandles_;
  DwgDefinitionTagMaps tagMaps_;
  std::vector<const DwgStagedEntity*> order_;
  std::vector<Vec2> scratch_;
  // Root entities left out because a definition already holds their handle; filled by
  // countAndReserve and reported at the end.
  std::uint64_t quarantined_ = 0;
  std::uint64_t skippedTexts_ = 0;
  std::uint64_t done_ = 0;
};

}  // namespace

bool DwgSemanticStore::materializeInto(const DwgStagingDocument& staging, Document& target,
                                       std::vector<std::string>* notes, std::string* error,
                                       DwgSemanticProgress progress) {
  StagedDrawingMaterialization run(staging, notes, error, std::move(progress));
  return run.run(target);
}

}  // namespace kv
