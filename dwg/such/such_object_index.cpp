// SUCH over a document: the instances of one block, native entities of a like shape, or the
// occurrences of one imported DWG source entity.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/store/entity_records.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/such/such_document_shapes.h"

namespace kv {
namespace {

// The semantic search stops collecting here.
constexpr std::uint64_t kSemanticOccurrenceLimit = 200000;

// Gives the class within which shapes are compared, or 0 for a kind that gets no signature. A path
// id without a record counts as open here, but shapeSamplePoints then finds no points for it, so
// its signature stays invalid.
std::uint32_t shapeClassOf(Document& document, std::uint64_t id) {
  switch (static_cast<EntityKind>(document.store.entityKind(id))) {
    case EntityKind::kLine:
      return kShapeClassOpen;
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* path = document.store.pathRecord(id);
      return path && path->closed ? kShapeClassClosed : kShapeClassOpen;
    }
    case EntityKind::kSurface: {
      const std::uint32_t loops = document.store.surfaceLoopCount(id);
      // The loop count sits above bit 15, so surfaces compare only with surfaces of as many loops:
      // 3 loops give 3 * 65536 + 2 = 196610. Counts from 255 up share one class.
      return loops == 0 ? 0 : (std::min<std::uint32_t>(loops, 255) << 16) | kShapeClassSurface;
    }
    case EntityKind::kPoint:
      return kShapeClassPoint;
    case EntityKind::kDimension:
      return kShapeClassDimension;
    default:
      return 0;
  }
}

}  // namespace

// Lines, paths and surfaces with points yield 24 resampled points, a point yields one and a
// dimension its three defining points. A failed lookup leaves the list empty, which
// shapeSignatureFromPoints turns into an invalid signature.
std::vector<Vec2> shapeSamplePoints(Document& document, std::uint64_t id) {
  std::vector<Vec2> samples;
  GeometryStore& store = document.store;
  switch (static_cast<EntityKind>(store.entityKind(id))) {
    case EntityKind::kLine:
      if (const std::optional<LineRecord> line = store.findLine(id)) {
        const Vec2 ends[2] = {line->a, line->b};
        resamplePolyline(ends, false, samples);
      }
      break;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      if (const PathRecord* path = store.pathRecord(id))
        resamplePolyline(store.pathPoints(id), path->closed != 0, samples);
      break;
    case EntityKind::kSurface:
      // Only loop 0 is sampled; further loops count through the shape class alone, so the shape of
      // a hole does not affect the match.
      if (store.surfaceLoopCount(id) > 0)
        resamplePolyline(store.surfaceLoopPoints(id, 0), true, samples);
      break;
    case EntityKind::kPoint:
      if (const std::optional<PointRecord> point = store.findPoint(id))
        samples.push_back(point->position);
      break;
    case EntityKind::kDimension:
      if (const std::optional<DimensionRecord> dimension = store.findDimension(id))
        samples = {dimension->p1, dimension->p2, dimension->p3};
      break;
    default:
      break;
  }
  return samples;
}

ShapeSignature shapeSignatureOf(Document& document, std::uint64_t id) {
  const std::uint32_t shapeClass = shapeClassOf(document, id);
  if (shapeClass == 0) return {};
  return shapeSignatureFromPoints(shapeSamplePoints(document, id), shapeClass);
}

// Rebuilds all three maps together, and only when either revision differs from the one stored.
// findSimilar calls it before reading the maps for an entity or an instance.
void SuchObjectIndex::refresh(Document& document) {
  const std::uint64_t geometry = document.store.revision;
  const std::uint64_t blocks = document.blocks.revisionStamp();
  if (geometry == geometryRevision && blocks == blockRevision) return;
  entitiesByShape.clear();
  signatures.clear();
  instancesByDefinition.clear();
  const std::span<const std::uint64_t> ids = document.store.entityIds();
  // The ids are copied in the store's own order, so the loop does not walk a view into the store
  // while it queries that store.
  const std::vector<std::uint64_t> sorted(ids.begin(), ids.end());
  for (const std::uint64_t id : sorted) {
    const EntityStyle* style = document.store.entityStyle(id);
    // An entity skipped here is missing from both maps: it is never a candidate, and selecting it
    // ends in "unsupported-geometry".
    if (!style || (style->flags & kStyleNotShownAlone)) continue;
    const ShapeSignature signature = shapeSignatureOf(document, id);
    if (!signature.valid) continue;
    // Both maps are filled in the same step, so each id listed under a class has a signature; the
    // at() call in findSimilar relies on this.
    entitiesByShape[signature.shapeClass].push_back(id);
    signatures.emplace(id, signature);
  }
  for (const BlockInstance& instance : document.blocks.instances()) {
    if (instance.instanceId != 0 && instance.definitionId != 0)
      instancesByDefinition[instance.definitionId].push_back(instance.instanceId);
  }
  // The stamps are stored last: if the rebuild throws, the old ones remain and the next call
  // builds the maps again.
  geometryRevision = geometry;
  blockRevision = blocks;
}

// Works on one selected object of one kind. Each refusal returns before any selection is changed;
// a search that runs replaces the selection with its matches and empties the other two kinds, so
// that the next call again finds a single kind.
SuchResult SuchObjectIndex::findSimilar(Document& document) {
  SuchResult result;
  const bool entities = !document.selectedEntities.empty();
  const bool instances = !document.selectedInstances.empty();
  const bool semantic = !document.selectedSemantic.empty();
  // An empty selection sums to 0 and is refused here too, with the same reason as a mix of kinds.
  if (int(entities) + int(instances) + int(semantic) != 1) {
    result.reason = "ambiguous";
    return result;
  }
  if (instances && document.selectedInstances.size() == 1) {
    refresh(document);
    const BlockInstance* instance = document.blocks.findInstance(document.selectedInstances[0]);
    if (!instance) {
      result.reason = "block-missing";
      return result;
    }
    if (const auto found = instancesByDefinition.find(instance->definitionId);
        found != instancesByDefinition.end())
      result.instanceIds = found->second;
    result.key = instance->definitionId;
    document.setEntitySelection({});
    document.selectedSemantic.clear();
    document.setInstanceSelection(result.instanceIds);
    result.reason = "block-definition";
    return result;
  }
  if (entities && document.selectedEntities.size() == 1) {
    refresh(document);
    const std::uint64_t selected = document.selectedEntities[0];
    // Text has shape class 0 and so no signature; testing it first gives it its own reason instead
    // of "unsupported-geometry".
    if (document.store.entityKind(selected) == static_cast<std::uint8_t>(EntityKind::kText)) {
      result.reason = "unsupported-text";
      return result;
    }
    const auto reference = signatures.find(selected);
    if (reference == signatures.end()) {
      result.reason = "unsupported-geometry";
      return result;
    }
    const ShapeSignature signature = reference->second;
    result.key = signature.shapeClass;
    const bool blockEditOpen =
        !document.blockEditStack.empty() && document.blockEditStack.back() != 0;
    std::vector<std::pair<float, std::uint64_t>> accepted;
    for (const std::uint64_t candidate : entitiesByShape[signature.shapeClass]) {
      // While a block is open for editing, the selectability test is skipped and every entity of
      // the class is scored.
      if (!blockEditOpen && !document.isEntitySelectable(candidate)) continue;
      // The selected entity is the reference, whose scale divides the difference, so the argument
      // order matters. It is itself among the candidates and scores 0 when its scale is large
      // enough to compare.
      const float score = ShapeSignature::distance(signature, signatures.at(candidate));
      if (std::isfinite(score) && score <= kSuchTolerance) accepted.push_back({score, candidate});
    }
    // Pairs sort by score and then by id, so the closest shapes come first and equal scores keep a
    // fixed order.
    std::sort(accepted.begin(), accepted.end());
    for (const auto& [score, id] : accepted) {
      result.entityIds.push_back(id);
      result.scores.push_back(score);
      result.worstScore = std::max(result.worstScore, score);
    }
    document.setInstanceSelection({});
    document.selectedSemantic.clear();
    document.setEntitySelection(result.entityIds);
    result.reason = "geometry-rmse";
    return result;
  }
  if (semantic && document.selectedSemantic.size() == 1 && document.semanticStore) {
    std::vector<DwgSemanticSelectionRef> found = document.semanticStore->similarOccurrences(
        document.selectedSemantic[0], kSemanticOccurrenceLimit);
    // The count and the key must be read before found is moved into the document's selection
    // below.
    result.semanticMatchCount = found.size();
    result.key = found.empty() ? 0 : found.front().sourceId;
    document.setEntitySelection({});
    document.setInstanceSelection({});
    document.selectedSemantic = std::move(found);
    result.reason = "dwg-semantic-prototype";
    return result;
  }
  // Reached when several objects of one kind are selected, or when a DWG leaf is selected but the
  // document has no semantic store.
  result.reason = "requires-single-selection";
  return result;
}

}  // namespace kv
