// Reading the SOLARHEIGHT marks of a drawing: entity casters, block casters through the block
// walk, and the choice between arranged LINE regions and open walls per block.
#include "compute/solar_shadow/solar_caster_collection.h"

#include <algorithm>
#include <cmath>

#include "core/blocks/block_tree.h"
#include "document/document.h"

namespace kv {
namespace {

// A closed ring of this many points or more may repeat its first point at the end.
constexpr std::size_t kRingWithClosingPoint = 4;

// Starts from an empty result, so casters gathered before the failure are dropped and callers
// never receive a partial set.
SolarSourceSet collectionFailure(std::string message) {
  SolarSourceSet result;
  result.message = std::move(message);
  return result;
}

// Turns away NaN and infinity as well as zero and negative heights.
bool validHeight(double height) {
  return std::isfinite(height) && height > 0.0;
}

// The points placed, the closing repeat of the first point dropped.
std::vector<Vec2> placedRing(std::span<const Vec2> points, const AffineFunction2D& placement) {
  // A square stored as five points with the first repeated yields four. The repeat must match
  // exactly and is looked for before placement. A ring of three points is left whole, so dropping
  // the repeat never leaves fewer than three.
  std::size_t count = points.size();
  if (count >= kRingWithClosingPoint && points.back() == points.front()) --count;
  std::vector<Vec2> ring;
  ring.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    ring.push_back(placement.apply(points[i]));
  return ring;
}

// A missing, switched-off or frozen layer all give null, so callers treat the three cases alike.
const LayerRecord* visibleLayer(const Document& document, std::int32_t layerId) {
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(layerId));
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return nullptr;
  return layer;
}

// Sorting makes the order of casters independent of the map's own order. makeShadowCacheKey writes
// them in sequence, so the same marks give the same key, and when several casters are faulty the
// same one is reported each time.
template <typename Map>
std::vector<std::pair<std::uint64_t, double>> inIdOrder(const Map& heights) {
  std::vector<std::pair<std::uint64_t, double>> ordered(heights.begin(), heights.end());
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return ordered;
}

// The registry keeps casting layers by name; a name that no longer exists matches no leaf.
void resolveCastingLayers(SolarCasterCollector& collector) {
  const std::vector<std::string>& names = collector.document.solarCasterLayers;
  // Taken from the names rather than from the ids found. If none of the listed layers exists any
  // more, the list still applies and matches no leaf, instead of letting every layer cast.
  collector.castingLayersListed = !names.empty();
  for (const std::string& name : names) {
    if (const std::optional<std::uint32_t> id = collector.document.layers.findIdByName(name))
      collector.castingLayerIds.push_back(*id);
  }
}

// Returns nothing on success and the message on failure. One bad entity ends the whole collection.
std::optional<std::string> collectEntityCasters(SolarCasterCollector& collector,
                                                SolarSourceSet& result) {
  const Document& document = collector.document;
  const GeometryStore& store = document.store;
  for (const auto& [entityId, height] : inIdOrder(document.solarHeights)) {
    const auto kind = static_cast<EntityKind>(store.entityKind(entityId));
    // The order of these tests decides what counts as an error. Text is skipped before its height
    // is looked at, whereas a bad height on a hidden entity still fails, because visibility is
    // tested later.
    if (kind == EntityKind::kAbsent) return "Missing solar source entity";
    if (kind == EntityKind::kText) continue;
    if (!validHeight(height)) return "Invalid SOLARHEIGHT";
    const EntityStyle style = store.entityStyleOrDefault(entityId);
    // Generated output is left out so that an earlier shadow does not cast a shadow of its own.
    if ((style.flags & (kStyleNotShownAlone | kStyleInvisible)) != 0 || style.generatedOutput != 0)
      continue;
    const LayerRecord* layer = visibleLayer(document, style.layerId);
    if (layer == nullptr || layer->name == kSolarShadowLayerName) continue;
    // The counter lives in the collector and runs on into the block walks, so the limit covers the
    // drawing as a whole. With a limit of 100, the 101st leaf fails.
    if (++collector.leaves > collector.leafLimit) return "Too many solar source leaves";
    if (!appendCasterGeometry(result.footprints, result.openWalls, document, entityId,
                              AffineFunction2D{}, height)) {
      return "Solar source geometry unavailable for shadow projection";
    }
  }
  return std::nullopt;
}

std::optional<std::string> collectBlockCaster(SolarCasterCollector& collector,
                                              std::uint64_t instanceId, double height,
                                              SolarSourceSet& result) {
  if (!validHeight(height)) return "Invalid block SOLARHEIGHT";
  const BlockTree& tree = collector.document.blocks;
  const BlockInstance* instance = tree.findInstance(instanceId);
  if (instance == nullptr) return "Missing solar block instance";
  const BlockDefinition* definition = tree.findDefinition(instance->definitionId);
  if (definition == nullptr) return "Missing solar block definition";
  if (definition->titleBlock != 0) return "Title-block sheets are not architectural shadow casters";
  // Each instance gets a new walker, so lines and layers are judged per block, while the leaf
  // count in the collector carries on.
  SolarBlockWalker walker(collector, height);
  if (!walkSolarBlock(tree, instanceId, walker)) return walker.message();
  // Without a list of casting layers, a block with geometry on two or more layers is refused
  // rather than guessed at. With a list, visitLeaf has already filtered the leaves.
  if (!collector.castingLayersListed && walker.geometricLayers().size() >= 2)
    return "BLOCK uses multiple geometric layers: choose casting layers with SOLARCASTLAYER ADD "
           "<layer>";
  std::vector<SolarFootprint>& footprints = walker.footprints();
  std::vector<SolarOpenWall>& openWalls = walker.openWalls();
  const std::vector<SolarLineSegment>& lines = walker.lines();
  // The block's loose lines are first tried together as closed regions, which join the footprints
  // of its closed paths. If that does not succeed, each line stands as an open wall of its own.
  if (!lines.empty() && !arrangeSolarLines(lines, height, footprints)) {
    for (const SolarLineSegment& line : lines)
      openWalls.push_back({{line.x1, line.y1}, {line.x2, line.y2}, height});
  }
  // Blocks are appended after the entity casters and in id order, which is also the order the
  // cache key records.
  result.footprints.insert(result.footprints.end(), std::make_move_iterator(footprints.begin()),
                           std::make_move_iterator(footprints.end()));
  result.openWalls.insert(result.openWalls.end(), openWalls.begin(), openWalls.end());
  return std::nullopt;
}

}  // namespace

// False means that the geometry cannot be used, and both callers turn it into a failure. Points,
// dimensions and text return true with nothing added, so a true result does not promise a new
// caster.
bool appendCasterGeometry(std::vector<SolarFootprint>& footprints,
                          std::vector<SolarOpenWall>& openWalls, const Document& document,
                          std::uint64_t entityId, const AffineFunction2D& placement,
                          double height) {
  const GeometryStore& store = document.store;
  switch (static_cast<EntityKind>(store.entityKind(entityId))) {
    case EntityKind::kLine: {
      const std::optional<LineRecord> line = store.findLine(entityId);
      // A ray keeps a direction where a line keeps its end: it has no wall to stand up.
      if (!line || line->isRay != 0) return false;
      openWalls.push_back({placement.apply(line->a), placement.apply(line->b), height});
      return true;
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* path = store.pathRecord(entityId);
      const std::span<const Vec2> points = store.pathPoints(entityId);
      if (path == nullptr) return false;
      if (path->closed != 0) {
        // A closed path needs at least three stored points to enclose an area.
        if (points.size() <= 2) return false;
        footprints.push_back({{placedRing(points, placement)}, height});
        return true;
      }
      if (points.size() < 2) return false;
      // An open path of n points gives n - 1 walls, so four points give three.
      for (std::size_t i = 1; i < points.size(); ++i)
        openWalls.push_back({placement.apply(points[i - 1]), placement.apply(points[i]), height});
      return true;
    }
    case EntityKind::kSurface: {
      const std::uint32_t loopCount = store.surfaceLoopCount(entityId);
      if (loopCount == 0) return false;
      // All loops of a surface go into one footprint, which keeps holes together with their outer
      // rings. It is built locally and added only when complete, so a loop that is too short
      // leaves the caller's list untouched.
      SolarFootprint footprint{{}, height};
      for (std::uint32_t loop = 0; loop < loopCount; ++loop) {
        const std::span<const Vec2> points = store.surfaceLoopPoints(entityId, loop);
        if (points.size() < 3) return false;
        footprint.loops.push_back(placedRing(points, placement));
      }
      footprints.push_back(std::move(footprint));
      return true;
    }
    case EntityKind::kPoint:
    case EntityKind::kDimension:
    case EntityKind::kText:
      return true;
    default:
      return false;
  }
}

// Returns false so that a visitor can record its message and stop the walk in a single return
// statement.
bool SolarBlockWalker::fail(std::string message) {
  message_ = std::move(message);
  return false;
}

// A definition holding only nested instances has no leaves, so entering one counts too: a
// block tree fanning out 64 levels deep would otherwise walk without end.
bool SolarBlockWalker::enterNested(std::size_t) {
  if (++collector_.leaves > collector_.leafLimit) return fail("Too many block leaves");
  return true;
}

// True means go on, including for leaves that are passed over; false ends the walk with a message.
bool SolarBlockWalker::visitLeaf(const BlockLeaf& leaf) {
  // Leaves are counted before any filter, so hidden ones and text use up the limit too.
  // collectEntityCasters counts an entity only after its filters.
  if (++collector_.leaves > collector_.leafLimit) return fail("Too many block leaves");
  const Document& document = collector_.document;
  const GeometryStore& store = document.store;
  const auto kind = static_cast<EntityKind>(store.entityKind(leaf.entityId));
  if (kind == EntityKind::kAbsent) return fail("Missing block prototype");
  const EntityStyle style = store.entityStyleOrDefault(leaf.entityId);
  const LayerRecord* layer = visibleLayer(document, style.layerId);
  if (layer == nullptr || layer->name == kSolarShadowLayerName) return true;
  // Unlike collectEntityCasters, this does not test kStyleNotShownAlone, so a leaf with that flag
  // can still cast as part of its block.
  if (style.generatedOutput != 0 || (style.flags & kStyleInvisible) != 0) return true;
  if (kind != EntityKind::kLine && kind != EntityKind::kPolyline && kind != EntityKind::kCurve &&
      kind != EntityKind::kSurface) {
    return true;
  }
  const auto layerId = static_cast<std::uint32_t>(style.layerId);
  // The layer is noted before the casting-layer filter and after the kind filter. The list thus
  // holds each layer with visible geometry once, and a layer with only text does not make the
  // block ambiguous.
  if (std::find(geometricLayers_.begin(), geometricLayers_.end(), layerId) ==
      geometricLayers_.end()) {
    geometricLayers_.push_back(layerId);
  }
  if (collector_.castingLayersListed &&
      std::find(collector_.castingLayerIds.begin(), collector_.castingLayerIds.end(), layerId) ==
          collector_.castingLayerIds.end()) {
    return true;
  }
  // Lines are set aside, already placed, because collectBlockCaster tries to form regions from
  // them. appendCasterGeometry would turn them into open walls at once.
  if (kind == EntityKind::kLine) {
    const std::optional<LineRecord> line = store.findLine(leaf.entityId);
    if (!line || line->isRay != 0) return fail("Block LINE geometry unavailable");
    const Vec2 a = leaf.placement.apply(line->a);
    const Vec2 b = leaf.placement.apply(line->b);
    lines_.push_back({a.x, a.y, b.x, b.y});
    return true;
  }
  if (!appendCasterGeometry(footprints_, openWalls_, document, leaf.entityId, leaf.placement,
                            height_)) {
    return fail("Chosen caster path is unavailable");
  }
  return true;
}

bool walkSolarBlock(const BlockTree& tree, std::uint64_t instanceId, SolarBlockWalker& walker) {
  // Both tests have to hold: the walk itself has to succeed and the walker must not have recorded
  // a failure.
  return walkBlockLeavesUntilStopped(tree, instanceId, walker) && !walker.failed();
}

SolarSourceSet collectSolarSources(const Document& document, std::uint64_t leafLimit) {
  SolarCasterCollector collector{document, leafLimit, 0, false, {}};
  resolveCastingLayers(collector);
  SolarSourceSet result;
  // The casting layers are resolved before this point because the block walks below read them.
  // Entity casters do not consult that list.
  if (std::optional<std::string> failure = collectEntityCasters(collector, result))
    return collectionFailure(std::move(*failure));
  for (const auto& [instanceId, height] : inIdOrder(document.blockSolarHeights)) {
    if (std::optional<std::string> failure =
            collectBlockCaster(collector, instanceId, height, result)) {
      return collectionFailure(std::move(*failure));
    }
  }
  // A drawing without any height marks is a valid, empty result. If marks exist but yield nothing,
  // for example when only a text carries a height, the user gets a message instead of an empty
  // shadow.
  const bool anyCaster = !document.solarHeights.empty() || !document.blockSolarHeights.empty();
  if (anyCaster && result.footprints.empty() && result.openWalls.empty())
    return collectionFailure("No Solar casting geometry (TEXT/MTEXT/attributes are excluded)");
  result.ok = true;
  return result;
}

}  // namespace kv
