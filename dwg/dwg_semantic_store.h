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
#include "dwg/ostrelin64_text_index.h"
#include "dwg/semantic/dwg_graph_shard.h"
#include "dwg/semantic/dwg_spatial_index.h"
#include "dwg/staging/dwg_staging_document.h"

namespace kv {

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
  struct CachedEntity;

  // The store of a staging document whose layers became the given document layer ids; both are
  // taken, and left empty, whatever the outcome. Null when the drawing cannot be indexed; error
  // (when given) then holds the reason.
  static std::shared_ptr<DwgSemanticStore> create(DwgStagingDocument&& staging,
                                                  std::vector<std::uint32_t>&& layerIds,
                                                  std::string* error,
                                                  const DwgSemanticProgress& progress);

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
  Aabb2 lastQueryBox_;
  std::vector<std::uint32_t> lastQueryRoots_;
  std::uint64_t spatialQueryCount_ = 0;
  std::uint64_t queryBoxHits_ = 0;

  // Decoded entities, least recently used evicted first.
  mutable std::mutex cacheMutex_;
  std::unordered_map<std::uint64_t, CacheEntry> cache_;
  std::list<std::uint64_t> cacheOrder_;  // most recently used first
  std::uint64_t cacheBytes_ = 0;
  std::uint64_t cacheBudget_ = 0;
  std::uint64_t cacheHits_ = 0;
  std::uint64_t cacheMisses_ = 0;
};

}  // namespace kv
