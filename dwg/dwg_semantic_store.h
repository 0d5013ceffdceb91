// The semantic index of an imported DWG, shared by a document and its copies: the staged
// entities kept as they are, grouped by definition with bounds and leaf counts, the checked
// block graph with its sealed shard, the text index and the sharded spatial index of the roots.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/geometry/aabb2.h"
#include "dwg/dwg_semantic_primitive.h"
#include "dwg/dwg_semantic_stats.h"
#include "dwg/ostrelin64_text_index.h"
#include "dwg/semantic/dwg_graph_shard.h"
#include "dwg/semantic/dwg_spatial_index.h"
#include "dwg/staging/dwg_staging_document.h"

namespace kv {

class Document;
class GeometryStore;
struct DwgSemanticSelectionRef;

// Long steps report (done, total, phase); an empty callable reports nothing.
using DwgSemanticProgress = std::function<void(std::uint64_t, std::uint64_t, std::string_view)>;

// The id that names staged entity entityIndex outside the store: the index plus 1 with bit 63
// set, which native entity ids never have.
inline constexpr std::uint64_t dwgSourceId(std::uint64_t entityIndex) {
  return (entityIndex + 1) | (1ull << 63);
}

// The byte budget of the decoded-entity cache of a drawing of that many entities: 1536 bytes
// each, within 64 to 256 MiB.
std::uint64_t dwgDecodedCacheBudget(std::uint64_t entities);

// One model-space entity with a box.
struct DwgSemanticRoot {
  std::uint64_t entityIndex = 0;
  Aabb2 bounds;
  std::uint64_t leafEstimate = 1;  // at least 1
  std::uint8_t unbounded = 0;
};

class alignas(64) DwgSemanticStore {
 public:
  // The decoded drawable form of one entity, made on demand by the decoded-entity cache.
  struct CachedEntity {
    std::vector<DwgSemanticPrimitive> primitives;
    std::uint64_t approxBytes = 0;  // what the entity costs the cache budget
  };

  // The store of a staging document whose layers became the given document layer ids; both are
  // taken, and left empty, whatever the outcome. Null when the drawing cannot be indexed; error
  // (when given) then holds the reason.
  static std::shared_ptr<DwgSemanticStore> create(DwgStagingDocument&& staging,
                                                  std::vector<std::uint32_t>&& layerIds,
                                                  std::string* error,
                                                  const DwgSemanticProgress& progress);

  // Builds the whole staged drawing as native content (layers and tables, block definitions
  // with their members, model-space records and instances) in a fresh document that then
  // replaces the target, settings included (only the linetype scales come from the drawing).
  // Findings that are no failure go to notes. False with the reason in error (cleared first),
  // the target untouched; the geometry store's exceptions pass to the caller.
  static bool materializeInto(const DwgStagingDocument& staging, Document& target,
                              std::vector<std::string>* notes, std::string* error,
                              DwgSemanticProgress progress);
  // Adds the native LINE, POINT or TEXT that replaces one model-space source entity for an
  // edit; 0 with the reason in error when the source cannot be promoted alone.
  std::uint64_t materializeRootForEdit(GeometryStore& target, std::uint64_t sourceId,
                                       std::string* error) const;
  // Rebuilds the complete native drawing of the store into target, with the native
  // replacements of the document's edit overlay written into the source first and deleted
  // replacements removed from it. False with the reason in error when a native edit cannot be
  // carried; only target is written.
  static bool mapNativeEditsToSource(const DwgSemanticStore& store, const Document& document,
                                     Document& target, std::vector<std::string>& warnings,
                                     std::string* error, DwgSemanticProgress progress);

  // The local box of one staged non-INSERT entity; empty for INSERTs and VIEWPORTs. Throws the
  // DIMENSION source's runtime error for a malformed dimension payload.
  Aabb2 entityLocalBounds(const DwgStagedEntity& entity) const;

  // The box of the dense part of the drawing (the importer frames Zoom Extents with 0.985).
  Aabb2 denseBounds(double fraction) const;

  std::size_t entityCount() const { return staging_.entities.size(); }
  const DwgStagingDocument& staging() const { return staging_; }
  const std::vector<std::uint32_t>& layerIds() const { return layerIds_; }
  const std::vector<std::vector<std::uint64_t>>& definitionMembers() const {
    return definitionMembers_;
  }
  const std::vector<std::vector<std::uint64_t>>& definitionMembersInDrawOrder() const {
    return definitionMembersDrawOrder_;
  }
  const std::vector<Aabb2>& entityBounds() const { return entityBounds_; }
  const std::vector<Aabb2>& definitionBounds() const { return definitionBounds_; }
  const std::vector<std::uint64_t>& definitionLeaves() const { return definitionLeaves_; }
  const std::vector<std::uint64_t>& definitionGeneralLeaves() const {
    return definitionGeneralLeaves_;
  }
  const std::vector<std::uint64_t>& definitionLineworkLeaves() const {
    return definitionLineworkLeaves_;
  }
  const std::vector<std::uint64_t>& definitionWipeouts() const { return definitionWipeouts_; }
  const std::vector<std::uint8_t>& definitionUnbounded() const { return definitionUnbounded_; }
  const std::vector<std::uint8_t>& insertHeavy() const { return insertHeavy_; }
  bool hasWipeouts() const { return hasWipeouts_; }
  bool coarseWipeoutIndexReady() const { return coarseWipeoutIndexReady_; }
  bool exactWipeoutIndexReady() const { return exactWipeoutIndexReady_; }
  const std::vector<DwgSemanticRoot>& roots() const { return roots_; }
  const std::vector<std::int32_t>& unboundedRoots() const { return unboundedRoots_; }
  const Aabb2& worldBounds() const { return worldBounds_; }
  std::uint64_t totalLeaves() const { return totalLeaves_; }
  std::uint64_t generalLeaves() const { return generalLeaves_; }
  std::uint64_t lineworkLeaves() const { return lineworkLeaves_; }
  std::uint64_t nonInsertRoots() const { return nonInsertRoots_; }
  std::uint64_t insertRoots() const { return insertRoots_; }
  std::uint64_t singleInserts() const { return singleInserts_; }
  std::uint64_t arrayInserts() const { return arrayInserts_; }
  std::uint64_t insertHeavyDefinitions() const { return insertHeavyDefinitions_; }
  bool insertDominated() const { return insertDominated_; }
  const std::unique_ptr<DwgSpatialIndex>& spatialIndex() const { return spatialIndex_; }
  const std::unique_ptr<DwgGraphShardStats>& graphShard() const { return graphShard_; }
  const Ostrelin64TextIndex& textIndex() const { return textIndex_; }
  std::uint64_t cacheBudgetBytes() const { return cacheBudget_; }

  // The decoded form of entity i, shared and kept under the cache budget; null for an entity
  // that decodes to nothing (INSERT, VIEWPORT, an index past the end). Any thread.
  std::shared_ptr<const CachedEntity> cachedEntity(std::uint64_t i) const;

  // Every visible leaf of both lanes within box; leaves smaller than pixelSize (world units
  // per pixel; 0 keeps all) are dropped.
  void visitVisible(const Aabb2& box, const DwgLeafVisitor& visitor, double pixelSize) const;
  // The same in draw order: roots and definition members by ascending source handle.
  void visitVisibleInDrawOrder(const Aabb2& box, const DwgLeafVisitor& visitor,
                               double pixelSize) const;
  // Sub-pixel block instances are still expanded so that their POINTs show.
  void visitVisiblePartitioned(const Aabb2& box, const DwgLeafVisitor& visitor, double pixelSize,
                               bool drawOrder, bool generalLaneOnly) const;
  // The spatial query may order its work along direction from origin; the leaves are the same.
  void visitVisibleWithHint(const Aabb2& box, Vec2 origin, Vec2 direction, bool directional,
                            const DwgLeafVisitor& visitor) const;
  // True when a WIPEOUT with its frame shown may be visible within box.
  bool hasVisibleWipeoutIn(const Aabb2& box) const;
  // One reference per visible placed occurrence of the target's source entity, at most limit,
  // in the order first met.
  std::vector<DwgSemanticSelectionRef> similarOccurrences(const DwgSemanticSelectionRef& target,
                                                          std::uint64_t limit) const;

  // The BLOCKTREE lines: header, definitions, the definition tree and the model-space INSERTs.
  std::vector<std::string> describeBlockTree() const;
  // One reference per placed occurrence of every TEXT and MTEXT containing query (ASCII case
  // folded), at most 200,000.
  std::vector<DwgSemanticSelectionRef> findText(std::string_view query) const;
  DwgSemanticStoreStats stats() const;

  ~DwgSemanticStore();
  DwgSemanticStore(const DwgSemanticStore&) = delete;
  DwgSemanticStore& operator=(const DwgSemanticStore&) = delete;

 private:
  struct CacheEntry {
    std::shared_ptr<const CachedEntity> entity;
    std::uint64_t bytes = 0;
    std::list<std::uint64_t>::iterator position;
  };

  DwgSemanticStore();

  friend class DwgSemanticLinearScan;
  friend struct DwgSemanticStoreTestPeer;  // lowers the cache budget in tests
  struct VisitContext;
  struct ClipStackFrame;

  // The visit itself: the roots meeting box (from the query cache or, with linearScan, by a
  // plain scan), expanded through their INSERTs, filtered and dispatched by lane.
  void visitVisiblePartitionedImpl(const Aabb2& box, const DwgVisibleLaneVisitors& lanes,
                                   const DwgSpatialQueryHint* hint, double pixelSize,
                                   bool drawOrder, bool wipeoutsOnly, bool keepSubPixelInstances,
                                   bool linearScan) const;
  // The candidate roots of a visit: hinted, cached or freshly queried.
  std::vector<std::uint32_t> queryCandidates(const Aabb2& box, const DwgSpatialQueryHint* hint,
                                             bool linearScan) const;
  void emitLeaf(const DwgSemanticRoot& root, const VisitContext& context) const;
  void visitInsert(const DwgStagedEntity& insert, std::uint64_t insertIndex,
                   const AffineFunction2D& parent, std::uint32_t depth, std::uint64_t parentKey,
                   std::uint64_t rootKey, const VisitContext& context) const;
  void visitDefinition(std::size_t definition, const DwgStagedEntity& insert,
                       const AffineFunction2D& cell, std::uint32_t depth, std::uint64_t cellKey,
                       std::uint64_t rootKey, const VisitContext& context) const;
  void emitNestedLeaf(std::uint64_t member, const DwgStagedEntity& insert,
                      const AffineFunction2D& cell, std::uint64_t cellKey, std::uint64_t rootKey,
                      const VisitContext& context) const;
  // The exact or coarse wipeout boxes, when the drawing has wipeouts.
  void buildWipeoutIndex();

  std::shared_ptr<const CachedEntity> decodeEntity(std::uint64_t i) const;
  // Evicts least recently used entries until the bytes in use fit the budget; cache mutex held.
  void trimCache() const;

  bool initialize(std::string* error, const DwgSemanticProgress& progress);
  // The depth-first check and summary of definition d and everything it inserts; states 0
  // unvisited, 1 on the current path, 2 done.
  bool checkBlockGraph(std::size_t d, std::vector<std::uint8_t>& state, std::string* error);
  // The model-space roots; an entity whose handle names a definition member is none.
  bool buildRoots(const std::unordered_set<std::string_view>& memberHandles, std::string* error,
                  const DwgSemanticProgress& progress);
  bool buildSpatialIndex(std::string* error);
  // Percent codes of texts and ATTRIB values expanded in place.
  void normalizeTexts();
  // Members, entity bounds, the text index and the INSERT counters, with each definition's
  // count of nested INSERTs and the members' handles; false for an entity whose owner is no
  // definition.
  bool indexMembers(std::vector<std::uint32_t>& nestedInserts,
                    std::unordered_set<std::string_view>& memberHandles, std::string* error);
  // Insert-heavy flags, draw-order member lists and the zeroed per-definition counts.
  void prepareDefinitions(const std::vector<std::uint32_t>& nestedInserts);

  DwgStagingDocument staging_;
  std::vector<std::uint32_t> layerIds_;
  std::vector<std::vector<std::uint64_t>> definitionMembers_;
  std::vector<std::vector<std::uint64_t>> definitionMembersDrawOrder_;
  std::vector<Aabb2> entityBounds_;
  std::vector<Aabb2> definitionBounds_;
  std::vector<std::uint64_t> definitionLeaves_;
  std::vector<std::uint64_t> definitionGeneralLeaves_;
  std::vector<std::uint64_t> definitionLineworkLeaves_;
  std::vector<std::uint64_t> definitionWipeouts_;
  std::vector<std::uint8_t> definitionUnbounded_;
  std::vector<Aabb2> wipeoutLeafBoxes_;
  std::vector<Aabb2> wipeoutRootBoxes_;
  bool coarseWipeoutIndexReady_ = false;
  bool exactWipeoutIndexReady_ = false;
  bool hasWipeouts_ = false;
  std::vector<std::uint8_t> insertHeavy_;
  std::vector<DwgSemanticRoot> roots_;
  std::vector<std::int32_t> unboundedRoots_;
  Aabb2 worldBounds_;
  std::uint64_t totalLeaves_ = 0;
  std::uint64_t generalLeaves_ = 0;
  std::uint64_t lineworkLeaves_ = 0;
  std::uint64_t nonInsertRoots_ = 0;
  std::uint64_t insertRoots_ = 0;
  std::uint64_t singleInserts_ = 0;
  std::uint64_t arrayInserts_ = 0;
  std::uint64_t insertHeavyDefinitions_ = 0;
  bool insertDominated_ = false;
  std::unique_ptr<DwgSpatialIndex> spatialIndex_;
  std::unique_ptr<DwgGraphShardStats> graphShard_;
  Ostrelin64TextIndex textIndex_;

  // The last spatial query of the visits.
  mutable std::mutex queryBoxMutex_;
  mutable Aabb2 lastQueryBox_;
  mutable std::vector<std::uint32_t> lastQueryRoots_;
  mutable std::uint64_t spatialQueryCount_ = 0;
  mutable std::uint64_t queryBoxHits_ = 0;

  // Decoded entities, least recently used evicted first.
  mutable std::mutex cacheMutex_;
  mutable std::unordered_map<std::uint64_t, CacheEntry> cache_;
  mutable std::list<std::uint64_t> cacheOrder_;  // most recently used first
  mutable std::uint64_t cacheBytes_ = 0;
  std::uint64_t cacheBudget_ = 0;
  mutable std::uint64_t cacheHits_ = 0;
  mutable std::uint64_t cacheMisses_ = 0;
};

// The primitives of one staged entity in its own coordinates, styled through the staged layers
// and the document layer ids; null for an entity that decodes to nothing.
std::shared_ptr<DwgSemanticStore::CachedEntity> decodeDwgStagedEntity(
    const DwgStagedEntity& entity, const DwgStagingDocument& staging,
    const std::vector<std::uint32_t>& layerIds);

// The one way for a nearest-pick search to visit every root by a plain scan instead of the
// spatial index and its query cache.
class DwgSemanticLinearScan {
 public:
  static void visit(const DwgSemanticStore& store, const Aabb2& box,
                    const DwgVisibleLaneVisitors& lanes, double pixelSize);
};

}  // namespace kv
