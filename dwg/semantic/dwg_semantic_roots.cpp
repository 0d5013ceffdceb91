// The root pass of the semantic store over the model-space entities, and the spatial index
// built over the roots it finds.
#include "dwg/dwg_semantic_store.h"
#include "dwg/semantic/dwg_box_functions.h"

namespace kv {
namespace {

// Progress is reported once per this many model-space entities.
constexpr std::uint64_t kProgressStride = 16384;

// Class bits of a root slot in the spatial index.
constexpr std::uint32_t kGeneralClass = 1;
constexpr std::uint32_t kLineworkClass = 2;
// Joined with the general and linework bits according to what the placed definition holds.
constexpr std::uint32_t kInsertClass = 4;
constexpr std::uint32_t kReferenceClass = 8;

bool isInsert(const DwgStagedEntity& entity) {
  return entity.type == static_cast<std::uint8_t>(DwgStagedType::Insert);
}

}  // namespace

// Needs entityBounds_ and the definition sums that checkBlockGraph fills, because an INSERT root
// takes its box and leaf counts from them. buildSpatialIndex then needs the roots_ and
// worldBounds_ left here.
bool DwgSemanticStore::buildRoots(const std::unordered_set<std::string_view>& memberHandles,
                                  std::string* error, const DwgSemanticProgress& progress) {
  const std::uint64_t entities = staging_.entities.size();
  roots_.clear();
  roots_.reserve(entities);
  unboundedRoots_.clear();
  totalLeaves_ = generalLeaves_ = lineworkLeaves_ = 0;
  nonInsertRoots_ = insertRoots_ = 0;
  std::uint64_t seen = 0;
  for (std::uint64_t v = 0; v < entities; ++v) {
    const DwgStagedEntity& entity = staging_.entities[v];
    // An entity owned by a definition is reached through the INSERTs that place it, so it is no
    // root of its own.
    if (entity.ownerDefinition >= 0) continue;
    ++seen;
    // An entity whose handle is among the member handles is left out although its owner index says
    // model space. An entity without a handle can't be matched and is kept.
    if (!entity.handle.empty() && memberHandles.contains(entity.handle)) continue;
    Aabb2 bounds;
    std::uint64_t estimate = 0;
    std::uint64_t general = 0;
    std::uint64_t linework = 0;
    bool unbounded = false;
    if (isInsert(entity)) {
      // Counted before the visibility and box tests below, so insertRoots_ and nonInsertRoots_
      // also include entities that never enter roots_.
      ++insertRoots_;
      const std::uint64_t factor = insertArrayFactor(entity);
      ++(factor == 1 ? singleInserts_ : arrayInserts_);
      const std::int32_t d = entity.definitionIndex;
      // One bad index fails the whole pass, even on an invisible INSERT, and roots_ then holds
      // only the roots found before it.
      if (d < 0 || static_cast<std::size_t>(d) >= staging_.blocks.size()) {
        if (error) *error = "DWG semantic root INSERT references invalid definition";
        return false;
      }
      // Without a valid definition box the bounds keep their default value, and the validity test
      // below decides whether the INSERT becomes a root.
      if (definitionBounds_[d].isValid()) {
        bounds = placedInsertCornerBounds(entity, definitionBounds_[d],
                                          staging_.blocks[d].basePoint, AffineFunction2D{});
      }
      // An array factor of 12 over a definition with 10 leaves gives 120; the product saturates
      // instead of wrapping round.
      estimate = saturatingLeafProduct(factor, definitionLeaves_[d]);
      general = saturatingLeafProduct(factor, definitionGeneralLeaves_[d]);
      linework = saturatingLeafProduct(factor, definitionLineworkLeaves_[d]);
      unbounded = definitionUnbounded_[d] != 0;
    } else {
      ++nonInsertRoots_;
      bounds = entityBounds_[v];
      estimate = dwgLeafWeight(entity);
      (isDwgLineworkType(entity.type) ? linework : general) = estimate;
      unbounded = isDwgUnboundedEntity(entity);
    }
    // An invisible entity stays in the drawing but is no root: nothing visits, measures or
    // picks it.
    if (!bounds.isValid() || entity.invisible) continue;
    // Taken before the push below, so the size is the position the new root is about to get.
    if (unbounded) unboundedRoots_.push_back(static_cast<std::int32_t>(roots_.size()));
    // The root's own estimate is at least 1, while the totals below add the raw value: an estimate
    // of 0 is stored as 1 but adds nothing to totalLeaves_.
    roots_.push_back({v, bounds, std::max<std::uint64_t>(estimate, 1),
                      unbounded ? std::uint8_t{1} : std::uint8_t{0}});
    worldBounds_.include(bounds);
    totalLeaves_ = saturatingLeafSum(totalLeaves_, estimate);
    generalLeaves_ = saturatingLeafSum(generalLeaves_, general);
    lineworkLeaves_ = saturatingLeafSum(lineworkLeaves_, linework);
    if (progress && seen % kProgressStride == 0) progress(seen, entities, "semantic-index");
  }
  insertDominated_ = insertRoots_ > nonInsertRoots_;
  return true;
}

// Each record carries its position in roots_ as its id. Queries hand these positions back to the
// visits, so roots_ must not be reordered or rebuilt without building the index again.
bool DwgSemanticStore::buildSpatialIndex(std::string* error) {
  std::vector<DwgSpatialRootRecord> records;
  records.reserve(roots_.size());
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    const DwgSemanticRoot& root = roots_[i];
    std::uint32_t flags = 0;
    if (root.entityIndex < staging_.entities.size()) {
      const DwgStagedEntity& entity = staging_.entities[root.entityIndex];
      if (!isInsert(entity)) {
        flags = isDwgLineworkType(entity.type) ? kLineworkClass : kGeneralClass;
      } else {
        flags = kInsertClass;
        const std::int32_t d = entity.definitionIndex;
        // The bits come from the definition's summed leaves, nested ones included. A reference
        // that holds both kinds gives 4 + 1 + 2 + 8 = 15.
        if (d >= 0 && static_cast<std::size_t>(d) < staging_.blocks.size()) {
          if (definitionGeneralLeaves_[d] > 0) flags |= kGeneralClass;
          if (definitionLineworkLeaves_[d] > 0) flags |= kLineworkClass;
          if (staging_.blocks[d].isReference) flags |= kReferenceClass;
        }
      }
    }
    records.push_back(
        {static_cast<std::uint32_t>(i), flags, root.entityIndex, root.bounds, root.leafEstimate});
  }
  if (DwgSpatialIndex::build(spatialIndex_, records, worldBounds_, staging_.sourceHash))
    return true;
  if (error) {
    *error = "DWG KalvDB spatial index build failed; no fallback backend is permitted: " +
             spatialIndex_->lastError;
  }
  return false;
}

Aabb2 DwgSemanticStore::denseBounds(double fraction) const {
  return DwgSpatialIndex::denseBounds(spatialIndex_, fraction);
}

}  // namespace kv
