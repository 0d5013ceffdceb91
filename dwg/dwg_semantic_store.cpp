// Creation and initialisation of the DWG semantic store.
#include "dwg/dwg_semantic_store.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "core/text/cad_text.h"
#include "dwg/semantic/dwg_box_functions.h"
#include "dwg/staging_reader/dwg_attribute_transform.h"

namespace kv {
namespace {

// Drawings of up to 43,690 entities get this floor, since 43,690 times 1536 bytes is still just
// under 64 MiB.
constexpr std::uint64_t kMinCacheBudget = 64ull << 20;
// Reached from 174,763 entities on; in between the budget grows with the drawing, so 100,000
// entities get 153,600,000 bytes.
constexpr std::uint64_t kMaxCacheBudget = 256ull << 20;
// The decoded form of an entity costs about this much on average.
constexpr std::uint64_t kCacheBytesPerEntity = 1536;

}  // namespace

std::uint64_t dwgDecodedCacheBudget(std::uint64_t entities) {
  // Dividing the limit tests for overflow before the multiplication; a wrapped product could come
  // out small and give a huge drawing the floor.
  if (entities > std::numeric_limits<std::uint64_t>::max() / kCacheBytesPerEntity)
    return kMaxCacheBudget;
  return std::clamp(entities * kCacheBytesPerEntity, kMinCacheBudget, kMaxCacheBudget);
}

DwgSemanticStore::DwgSemanticStore()
    : spatialIndex_(std::make_unique<DwgSpatialIndex>()),
      graphShard_(std::make_unique<DwgGraphShardStats>()),
      cacheBudget_(kMinCacheBudget) {}

DwgSemanticStore::~DwgSemanticStore() = default;

// Both inputs are moved out before anything can fail, so they end up empty on failure too. They
// are then reset explicitly because a moved-from object has no guaranteed content.
std::shared_ptr<DwgSemanticStore> DwgSemanticStore::create(DwgStagingDocument&& staging,
                                                           std::vector<std::uint32_t>&& layerIds,
                                                           std::string* error,
                                                           const DwgSemanticProgress& progress) {
  DwgStagingDocument taken = std::move(staging);
  std::vector<std::uint32_t> takenIds = std::move(layerIds);
  staging = DwgStagingDocument{};
  layerIds.clear();
  // The constructor is private, so std::make_shared could not reach it.
  std::shared_ptr<DwgSemanticStore> store(new DwgSemanticStore());
  store->staging_ = std::move(taken);
  store->layerIds_ = std::move(takenIds);
  // Counts the store's own entities, so it has to follow the move into staging_.
  store->cacheBudget_ = dwgDecodedCacheBudget(store->staging_.entities.size());
  if (!store->initialize(error, progress)) return nullptr;
  return store;
}

void DwgSemanticStore::normalizeTexts() {
  // The staging reader already decoded the "\U+" escapes; decoding them again would turn an
  // escaped backslash sequence into a different character. Percent codes expand idempotently.
  for (DwgStagedEntity& entity : staging_.entities) {
    if (isType(entity, DwgStagedType::Text) || isType(entity, DwgStagedType::MText)) {
      entity.text = expandPercentCodes(entity.text);
    } else if (isType(entity, DwgStagedType::Insert)) {
      for (DwgStagedAttribute& attribute : entity.attributes) {
        // Values without "%%" hold no percent code and are left alone, which spares a new string
        // for each.
        if (attribute.value.size() >= 2 && attribute.value.find("%%") != std::string::npos)
          attribute.value = expandPercentCodes(attribute.value);
      }
    }
  }
}

// The handles are collected as views into staging_, and the text inputs point at its strings, so
// the entities must not be moved or have these strings changed while either is in use.
bool DwgSemanticStore::indexMembers(std::vector<std::uint32_t>& nestedInserts,
                                    std::unordered_set<std::string_view>& memberHandles,
                                    std::string* error) {
  const std::size_t definitions = staging_.blocks.size();
  const std::size_t entities = staging_.entities.size();
  definitionMembers_.assign(definitions, {});
  // INSERT entries stay empty in this pass, because their extent depends on the definition they
  // place.
  entityBounds_.assign(entities, Aabb2::empty());
  nestedInserts.assign(definitions, 0);
  memberHandles.clear();
  memberHandles.reserve(entities / 2 + 1);
  singleInserts_ = 0;
  arrayInserts_ = 0;
  std::vector<Ostrelin64TextIndex::Input> texts;
  texts.reserve(entities / 16 + 1);
  for (std::size_t i = 0; i < entities; ++i) {
    const DwgStagedEntity& entity = staging_.entities[i];
    const bool insert = isType(entity, DwgStagedType::Insert);
    hasWipeouts_ = hasWipeouts_ || isDwgWipeoutEntity(entity);
    // A negative owner means the entity belongs to no definition; such entities are not listed as
    // members here.
    if (entity.ownerDefinition >= 0) {
      if (static_cast<std::size_t>(entity.ownerDefinition) >= definitions) {
        if (error) *error = "DWG semantic entity has invalid owner block";
        return false;
      }
      definitionMembers_[entity.ownerDefinition].push_back(i);
      if (!entity.handle.empty()) memberHandles.insert(entity.handle);
      if (insert) ++nestedInserts[entity.ownerDefinition];
    }
    if (!insert) {
      entityBounds_[i] = entityLocalBounds(entity);
      if (isType(entity, DwgStagedType::Text) || isType(entity, DwgStagedType::MText))
        texts.push_back({dwgSourceId(i), entity.text.data(), entity.text.size()});
    } else if (entity.ownerDefinition >= 0) {
      // Only INSERTs owned by a definition are counted in this pass: a factor of 1 is a single
      // placement, anything else an array.
      ++(insertArrayFactor(entity) == 1 ? singleInserts_ : arrayInserts_);
    }
  }
  // A source hash of 0 is replaced by 1, so the index is never built with 0.
  textIndex_.build(texts, staging_.sourceHash == 0 ? 1 : staging_.sourceHash);
  return true;
}

void DwgSemanticStore::prepareDefinitions(const std::vector<std::uint32_t>& nestedInserts) {
  const std::size_t definitions = staging_.blocks.size();
  insertHeavy_.assign(definitions, 0);
  insertHeavyDefinitions_ = 0;
  for (std::size_t d = 0; d < definitions; ++d) {
    const std::size_t members = definitionMembers_[d].size();
    // Insert-heavy means that more than half of the members are INSERTs: 2 of 3 qualifies (3 < 4),
    // 2 of 4 does not (4 < 4 is false).
    if (members >= 1 && members < 2 * std::size_t{nestedInserts[d]}) {
      insertHeavy_[d] = 1;
      ++insertHeavyDefinitions_;
    }
  }
  definitionBounds_.assign(definitions, Aabb2::empty());
  // A separate copy is sorted, so definitionMembers_ keeps the staging order.
  definitionMembersDrawOrder_ = definitionMembers_;
  for (std::vector<std::uint64_t>& members : definitionMembersDrawOrder_) {
    // The stable sort leaves members with equal handles in staging order, which keeps the draw
    // order repeatable.
    std::stable_sort(members.begin(), members.end(), [this](std::uint64_t a, std::uint64_t b) {
      return staging_.entities[a].numericHandle < staging_.entities[b].numericHandle;
    });
  }
  definitionLeaves_.assign(definitions, 0);
  definitionGeneralLeaves_.assign(definitions, 0);
  definitionLineworkLeaves_.assign(definitions, 0);
  definitionWipeouts_.assign(definitions, 0);
  definitionUnbounded_.assign(definitions, 0);
}

// The order of the steps matters. Texts are expanded before indexMembers takes pointers to them,
// members are grouped before the block graph is checked, and the roots are built before the
// spatial index over them. The first failing step ends the call, and create then discards the
// store.
bool DwgSemanticStore::initialize(std::string* error, const DwgSemanticProgress& progress) {
  normalizeTexts();
  indexDwgDefinitionTags(staging_);
  // Layer ids are matched to staged layers by position, so both lists need the same length.
  if (layerIds_.size() != staging_.layers.size()) {
    if (error) *error = "DWG semantic layer-id mapping size mismatch";
    return false;
  }
  std::vector<std::uint32_t> nestedInserts;
  std::unordered_set<std::string_view> memberHandles;
  if (!indexMembers(nestedInserts, memberHandles, error)) return false;
  prepareDefinitions(nestedInserts);
  // One state list serves all starting points, so a definition already finished through another's
  // INSERTs is marked as done when the loop reaches it.
  std::vector<std::uint8_t> state(staging_.blocks.size(), 0);
  for (std::size_t d = 0; d < staging_.blocks.size(); ++d) {
    if (!checkBlockGraph(d, state, error)) return false;
  }
  if (!buildRoots(memberHandles, error, progress)) return false;
  std::string reason;
  if (!buildSealedDwgGraphShard(graphShard_, staging_, &reason)) {
    if (error) *error = "DWG SemanticDB build failed (KalvDB required): " + reason;
    return false;
  }
  if (!buildSpatialIndex(error)) return false;
  // The flag was set in indexMembers, so a drawing without wipeouts skips this work.
  if (hasWipeouts_) buildWipeoutIndex();
  // Reported only once every step has succeeded, with done equal to total.
  if (progress) {
    const std::uint64_t n = staging_.entities.size();
    progress(n, n, "semantic-ready");
  }
  return true;
}

}  // namespace kv
