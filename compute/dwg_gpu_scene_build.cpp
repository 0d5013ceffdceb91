// The build of a DWG GPU scene: one walk of the store's visible leaves in draw order into
// prototypes, seeds, paint records and persistent clips, the metadata from the scheduler, the
// Morton order and the box tree over it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "compute/compute_scheduler.h"
#include "compute/dwg_gpu_scene_cache.h"
#include "core/clip/clip_stack.h"
#include "core/geometry/spatial_grid_keyer.h"
#include "core/store/surface_material.h"
#include "dwg/dwg_semantic_store.h"

namespace kv::compute {
namespace {

// What a leaf costs at least in the scene: seed, metadata, paint record, clip and some geometry.
constexpr std::uint64_t kMinBytesPerLeaf = 240;
// The most clip entries one instance may have; a deeper stack disables the whole scene.
constexpr std::uint64_t kMaxClipEntries = 8;
// Fill loops with fewer vertices are skipped, whereas a clip polygon with fewer refuses the scene.
constexpr std::uint32_t kMinClipVertices = 3;
constexpr std::uint32_t kMaxClipVertices = 4096;
// Caps only the buckets reserved in advance; the prototype index can still grow beyond it.
constexpr std::size_t kMaxPrototypeBuckets = 1000000;
// Instances from which the Morton order is radix-sorted, and up to which it is insertion-sorted.
constexpr std::size_t kRadixSortFrom = 2048;
constexpr std::size_t kInsertionSortUpTo = 32;

// Multiplying the first half before the xor makes the order of the pair count; a plain xor would
// give (1, 2) and (2, 1) the same value.
struct PrototypeKeyHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const {
    return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15ull ^ key.second);
  }
};

TopologyPoint topologyPointOf(const SpatialGridKey& key) {
  const auto words = topologyWords(key.key);
  return {words[0], words[1], static_cast<float>(key.residualX), static_cast<float>(key.residualY)};
}

// Turns visited leaves into scene records. An accepted linework leaf adds one entry each to the
// cache's instances and to the scene's seeds, paint records and instance clips, all at the same
// index. Prototypes are added to the cache and the scene in step, so one index serves both. The
// cache and the keyer are held by reference and must outlive the builder.
class DwgGpuSceneBuilder {
 public:
  DwgGpuSceneBuilder(DwgGpuSceneCache& cache, const SpatialGridKeyer& keyer)
      : cache_(cache), keyer_(keyer) {}

  GpuSceneInput scene;
  std::vector<PaintRecord> fillRecords;

  // Handles one leaf, which must arrive in draw order. The cache's mode doubles as the failure
  // flag: once it is no longer Full, later leaves are ignored and build drops the scene.
  void visitLeaf(const DwgSemanticLeafView& leaf) {
    if (leaf.primitive == nullptr || cache_.mode != DwgGpuSceneMode::Full) return;
    if (paintOrder_ >= kMaxPaintOrder) {
      cache_.mode = DwgGpuSceneMode::Disabled;
      return;
    }
    // Numbers start at 1 and are used up by every leaf with a primitive, even one that adds
    // nothing to the scene, so gaps in the stored orders are normal.
    const std::uint32_t order = ++paintOrder_;
    const DwgSemanticPrimitive& primitive = *leaf.primitive;
    // Visible wipeouts are taken before the lane test, so their loops are recorded whatever lane
    // the leaf is in.
    if (primitive.kind == DwgPrimitiveKind::Fill &&
        primitive.material.kind == kMaterialVisibleWipeout) {
      addFillLoops(primitive, leaf.transform, order);
    }
    if (leaf.lane != 1 || cache_.mode != DwgGpuSceneMode::Full) return;

    // Leaves with the same entity and primitive index share one prototype and differ only in
    // placement: 500 such leaves give 1 prototype and 500 instances.
    const std::pair key{leaf.entityIndex, leaf.primitiveIndex};
    auto found = prototypeIndex_.find(key);
    if (found == prototypeIndex_.end()) {
      const Aabb2 bounds = primitiveLocalBounds(primitive);
      // A primitive with an empty box adds no instance, but the scene stays whole.
      if (!bounds.isValid()) return;
      DwgGpuPrototypeSource source = sourceOf(leaf, bounds);
      // The index is read before both lists grow; buildPrototype appends to the scene's list and
      // the push_back below to the cache's.
      const auto index = static_cast<std::uint32_t>(cache_.prototypes.size());
      if (!DwgGpuSceneCache::buildPrototype(source, scene)) {
        cache_.mode = DwgGpuSceneMode::Disabled;
        return;
      }
      cache_.prototypes.push_back(std::move(source));
      found = prototypeIndex_.emplace(key, index).first;
    }
    const std::uint32_t prototype = found->second;
    const DwgGpuPrototypeSource& source = cache_.prototypes[prototype];
    const auto instance = static_cast<std::uint32_t>(cache_.instances.size());
    DwgGpuInstanceRecord record;
    record.prototypeIndex = prototype;
    record.placement = leaf.transform;
    record.reference = leaf.reference;
    record.entityIndex = leaf.entityIndex;
    record.instanceKey = leaf.instanceKey;
    cache_.instances.push_back(record);

    const AffineFunction2D& m = leaf.transform;
    SceneSeed seed;
    seed.localBounds = {static_cast<float>(source.localBounds.minX - source.centre.x),
                        static_cast<float>(source.localBounds.minY - source.centre.y),
                        static_cast<float>(source.localBounds.maxX - source.centre.x),
                        static_cast<float>(source.localBounds.maxY - source.centre.y)};
    // The placed centre is computed in double and stored as a grid key, while dx and dy hold only
    // the columns of the linear part. A plain float near 5,000,000 moves in steps of 0.5, too
    // coarse for a position in a drawing.
    const TopologyPoint origin = sceneKey(m.apply(source.centre));
    seed.originTopology = {origin.word0, origin.word1};
    seed.originResidual = {origin.residualX, origin.residualY};
    seed.dx = {static_cast<float>(m.m00), static_cast<float>(m.m10)};
    seed.dy = {static_cast<float>(m.m01), static_cast<float>(m.m11)};
    seed.prototypeIndex = prototype;
    seed.instanceIndex = instance;
    scene.seeds.push_back(seed);
    scene.paintRecords.push_back({order, 1, instance, 1});

    const ClipStack stack =
        buildClipStack(std::span(leaf.clipEntries, static_cast<std::size_t>(leaf.clipEntryCount)),
                       kMaxClipEntries);
    // A refused clip disables the scene instead of drawing the instance unclipped; the instance
    // and seed already added are dropped with it.
    ClipMeta clip;
    if (!buildInstanceClip(stack, clip)) {
      cache_.mode = DwgGpuSceneMode::Disabled;
      return;
    }
    scene.instanceClips.push_back(clip);
  }

 private:
  // Takes a world position; subtracting the scene centre first matches the keyer's grid, which is
  // laid around that centre.
  TopologyPoint sceneKey(Vec2 world) const {
    return topologyPointOf(keyer_.key(world - cache_.sceneCentre));
  }

  // Copies the drawn fields, including the points, so the prototype does not depend on the leaf
  // view after the visit. The centre is the midpoint of bounds, which the caller has checked to be
  // valid.
  static DwgGpuPrototypeSource sourceOf(const DwgSemanticLeafView& leaf, const Aabb2& bounds) {
    const DwgSemanticPrimitive& p = *leaf.primitive;
    DwgGpuPrototypeSource source;
    source.entityId = leaf.entityIndex;
    source.primitiveIndex = leaf.primitiveIndex;
    source.kind = static_cast<std::uint8_t>(p.kind);
    source.lane = leaf.lane;
    source.style = p.style;
    source.firstPoint = p.firstPoint;
    source.secondPoint = p.secondPoint;
    source.points = p.points;
    source.closed = p.closed;
    source.radius = p.radius;
    source.startAngle = p.startAngle;
    source.endAngle = p.endAngle;
    source.localBounds = bounds;
    source.centre = {(bounds.minX + bounds.maxX) / 2.0, (bounds.minY + bounds.maxY) / 2.0};
    return source;
  }

  // Writes each loop, placed in the world, as a run of clip vertices with one paint record and one
  // box, so fillRecords and fillBoxes run in parallel. All loops of a primitive share its paint
  // order.
  void addFillLoops(const DwgSemanticPrimitive& primitive, const AffineFunction2D& placement,
                    std::uint32_t order) {
    for (const std::vector<Vec2>& loop : primitive.fillLoops) {
      if (loop.size() < kMinClipVertices) continue;
      // Checked for the whole loop before its first vertex is added, so no loop is stored in part.
      if (scene.clipVertices.size() + loop.size() > kMaxSceneRecords) {
        cache_.mode = DwgGpuSceneMode::Disabled;
        return;
      }
      const auto first = static_cast<std::uint32_t>(scene.clipVertices.size());
      Aabb2 box;
      for (const Vec2& p : loop) {
        const Vec2 placed = placement.apply(p);
        box.expand(placed);
        scene.clipVertices.push_back(sceneKey(placed));
      }
      fillRecords.push_back({order, 2, first, static_cast<std::uint32_t>(loop.size())});
      cache_.fillBoxes.push_back(box);
    }
  }

  // Gives the instance a range of clip regions. Stacks with the same hash reuse the range made for
  // the first one, so many instances under one clip store its polygons once. A false return may
  // leave regions already appended, which is harmless only because the caller then disables the
  // scene.
  bool buildInstanceClip(const ClipStack& stack, ClipMeta& clip) {
    if (!stack.withinBudget || stack.entries.size() > kMaxClipEntries) return false;
    // An instance without clips gets an empty record, which keeps instanceClips as long as seeds.
    if (stack.entries.empty()) {
      clip = {};
      return true;
    }
    if (const auto seen = clips_.find(stack.hash); seen != clips_.end()) {
      clip = seen->second;
      return true;
    }
    // The range starts at the current end of clipRegions, so it must be read before the loop
    // appends to it.
    ClipMeta made{static_cast<std::uint32_t>(scene.clipRegions.size()),
                  static_cast<std::uint32_t>(stack.entries.size()), 1, 0};
    for (const PreparedClipEntry& entry : stack.entries) {
      const std::size_t count = entry.polygon.size();
      if (count < kMinClipVertices || count > kMaxClipVertices ||
          scene.clipVertices.size() + count > kMaxSceneRecords ||
          scene.clipRegions.size() + 1 > kMaxSceneRecords) {
        return false;
      }
      // The region's first vertex is the current end of clipVertices, so the region goes in before
      // its polygon. Inverted entries have the value 3 and the others 1, so bit 1 marks the
      // inversion.
      scene.clipRegions.push_back({static_cast<std::uint32_t>(scene.clipVertices.size()),
                                   static_cast<std::uint32_t>(count), entry.inverted ? 3u : 1u, 0});
      for (const Vec2& p : entry.polygon)
        scene.clipVertices.push_back(sceneKey(p));
    }
    clips_.emplace(stack.hash, made);
    clip = made;
    return true;
  }

 public:
  void reservePrototypes(std::uint64_t leaves) {
    prototypeIndex_.max_load_factor(1.0f);
    prototypeIndex_.reserve(std::min<std::uint64_t>(leaves, kMaxPrototypeBuckets));
  }

 private:
  DwgGpuSceneCache& cache_;
  const SpatialGridKeyer& keyer_;
  std::uint32_t paintOrder_ = 0;
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t, PrototypeKeyHash>
      prototypeIndex_;
  std::unordered_map<std::uint64_t, ClipMeta> clips_;
};

// Fills order with the instance indices sorted by Morton code. All three branches are stable, so
// equal codes stay in index order and the result does not depend on which one ran: 32 instances
// use insertion, 33 to 2047 stable_sort and 2048 or more the radix sort.
void sortByMorton(const std::vector<DwgGpuInstanceRecord>& instances,
                  std::vector<std::uint32_t>& order) {
  const std::size_t n = instances.size();
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = static_cast<std::uint32_t>(i);
  const auto code = [&](std::uint32_t i) { return instances[i].mortonCode; };
  if (n >= kRadixSortFrom) {
    std::vector<std::uint32_t> scratch(n);
    // Four passes sort by one byte each, the lowest first; this works because each pass keeps the
    // order of the one before among equal bytes.
    for (std::uint32_t shift = 0; shift < 32; shift += 8) {
      std::array<std::size_t, 257> counts{};
      // Counting one slot higher makes counts[d] the first position of byte d after the sums. For
      // bytes 2, 0, 2 the 0 goes to position 0 and the two 2s to 1 and 2.
      for (const std::uint32_t i : order)
        ++counts[((code(i) >> shift) & 0xFFu) + 1];
      for (std::size_t b = 1; b < counts.size(); ++b)
        counts[b] += counts[b - 1];
      for (const std::uint32_t i : order)
        scratch[counts[(code(i) >> shift) & 0xFFu]++] = i;
      order.swap(scratch);
    }
  } else if (n > kInsertionSortUpTo) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return code(a) < code(b); });
  } else {
    for (std::size_t i = 1; i < n; ++i) {
      const std::uint32_t moving = order[i];
      std::size_t j = i;
      // The strict comparison stops at an equal code, which keeps the sort stable.
      for (; j > 0 && code(order[j - 1]) > code(moving); --j)
        order[j] = order[j - 1];
      order[j] = moving;
    }
  }
}

Aabb2 unionOf(const Aabb2& a, const Aabb2& b) {
  return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
          std::max(a.maxY, b.maxY)};
}

// Builds the subtree over leafOrder[first, last) and returns its index. The range must not be
// empty, because an empty one would be split for ever. Three instances give an inner root 0, leaf
// 1, inner node 2 and leaves 3 and 4. Halving keeps the recursion depth near the base-2 logarithm
// of the count.
std::uint32_t buildNodes(DwgGpuSceneCache& cache, std::size_t first, std::size_t last) {
  const auto index = static_cast<std::uint32_t>(cache.nodes.size());
  cache.nodes.emplace_back();
  if (last - first == 1) {
    const std::uint32_t instance = cache.leafOrder[first];
    cache.nodes[index].instance = instance;
    cache.nodes[index].bounds = cache.instances[instance].worldBounds;
    return index;
  }
  const std::size_t middle = first + (last - first) / 2;
  const std::uint32_t left = buildNodes(cache, first, middle);
  const std::uint32_t right = buildNodes(cache, middle, last);
  // The reference is taken only after both calls, since they append to nodes and could move its
  // storage.
  DwgGpuSceneNode& node = cache.nodes[index];
  node.left = left;
  node.right = right;
  node.bounds = unionOf(cache.nodes[left].bounds, cache.nodes[right].bounds);
  return index;
}

template <class T>
std::uint64_t reservedBytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// Vectors count by capacity, so unused reserve is included. Each prototype's points are added
// separately because the prototype's own size does not cover their heap storage.
std::uint64_t hostBytes(const DwgGpuSceneCache& cache) {
  std::uint64_t bytes = reservedBytes(cache.prototypes);
  for (const DwgGpuPrototypeSource& source : cache.prototypes)
    bytes += reservedBytes(source.points);
  bytes +=
      reservedBytes(cache.instances) + reservedBytes(cache.leafOrder) + reservedBytes(cache.nodes);
  return bytes + 16 * cache.paintRecords.size() + 32 * cache.fillBoxes.size();
}

// Empties the prototypes and instances but keeps the cache object, so the caller still gets a
// non-null result and reads the reason from mode.
void dropScene(DwgGpuSceneCache& cache, DwgGpuSceneMode mode) {
  cache.mode = mode;
  cache.prototypes.clear();
  cache.instances.clear();
}

}  // namespace

// The steps depend on each other: the grid must exist before the walk, the metadata gives the
// Morton codes, the sort needs those codes, and the tree needs the sorted order.
std::shared_ptr<DwgGpuSceneCache> DwgGpuSceneCache::build(const DwgSemanticStore& store,
                                                          ComputeScheduler& scheduler,
                                                          const DwgGpuScenePolicy& policy) {
  auto cache = std::make_shared<DwgGpuSceneCache>();
  const DwgSemanticStoreStats storeStats = store.stats();
  const std::uint64_t leaves = storeStats.totalLeaves;
  cache->stats.storeLeaves = leaves;
  if (leaves == 0) return cache;
  // A first estimate refuses large stores before the walk. Dividing the byte limit avoids an
  // overflow of leaves times 240: with 24,000 bytes, 100 leaves pass and 101 are streamed.
  if (leaves > policy.maxLeaves || policy.maxBytes / kMinBytesPerLeaf < leaves) {
    cache->mode = DwgGpuSceneMode::Streamed;
    return cache;
  }
  cache->mode = DwgGpuSceneMode::Full;
  const Aabb2& world = storeStats.worldBounds;
  // Working around the centre keeps the numbers small for drawings that lie far from the origin.
  cache->sceneCentre = {(world.minX + world.maxX) / 2.0, (world.minY + world.maxY) / 2.0};
  const Aabb2 around{world.minX - cache->sceneCentre.x, world.minY - cache->sceneCentre.y,
                     world.maxX - cache->sceneCentre.x, world.maxY - cache->sceneCentre.y};
  const SpatialGridKeyer keyer(expandToGrid(around));
  if (!keyer.valid || !std::isfinite(cache->sceneCentre.x) ||
      !std::isfinite(cache->sceneCentre.y)) {
    cache->mode = DwgGpuSceneMode::Disabled;
    return cache;
  }
  cache->gridBox = keyer.extent;
  cache->stepX = keyer.spanX / kGridCellMaxX;
  cache->stepY = keyer.spanY / kGridCellMaxY;
  const SpatialGridKey centreKey = keyer.key({0.0, 0.0});
  cache->centreTopology = centreKey.key;
  cache->centreResidualX = centreKey.residualX;
  cache->centreResidualY = centreKey.residualY;

  DwgGpuSceneBuilder builder(*cache, keyer);
  GpuSceneInput& scene = builder.scene;
  scene.centerX = cache->sceneCentre.x;
  scene.centerY = cache->sceneCentre.y;
  scene.boundsAroundCenter = around;
  scene.gridBounds = keyer.extent;
  scene.frame = {cache->stepX, cache->stepY, centreKey.key, centreKey.residualX,
                 centreKey.residualY};
  cache->instances.reserve(leaves);
  builder.reservePrototypes(leaves);
  store.visitVisibleInDrawOrder(
      world, [&](const DwgSemanticLeafView& leaf) { builder.visitLeaf(leaf); }, 0.0);

  // Linework records come first, so paint record i belongs to instance i; the fill records follow
  // with their own orders, and the list as a whole is not sorted by order.
  scene.paintRecords.insert(scene.paintRecords.end(), builder.fillRecords.begin(),
                            builder.fillRecords.end());
  cache->paintRecords = scene.paintRecords;
  if (cache->mode != DwgGpuSceneMode::Full || scene.prototypes.size() != cache->prototypes.size() ||
      scene.instanceClips.size() != scene.seeds.size()) {
    dropScene(*cache, DwgGpuSceneMode::Disabled);
    return cache;
  }
  // The exact size is known only after the walk. With 1000 seeds and paint records, 2000 scene
  // vertices, 10 prototypes and no clips it is 16 * 3060 + 132,000 = 180,960 bytes.
  const std::uint64_t sceneBytes =
      16 * (std::uint64_t{scene.clipVertices.size()} + scene.clipRegions.size() +
            scene.sceneVertices.size() + scene.paintRecords.size() + 6 * scene.prototypes.size()) +
      132 * std::uint64_t{scene.seeds.size()};
  if (policy.maxBytes < sceneBytes) {
    dropScene(*cache, DwgGpuSceneMode::Streamed);
    return cache;
  }
  if (scene.seeds.size() != cache->instances.size()) {
    dropScene(*cache, DwgGpuSceneMode::Disabled);
    return cache;
  }
  SceneMetadataResult result;
  scheduler.computeSceneMetadata(scene, result);
  if (result.metadata.size() != cache->instances.size()) {
    dropScene(*cache, DwgGpuSceneMode::Disabled);
    return cache;
  }
  cache->mirror = result.mirror;
  cache->stats.compiledOnGpu = result.usedGpu;
  const double spanX = keyer.spanX;
  const double spanY = keyer.spanY;
  // Reverses the keying: the cell as a fraction of the grid span, plus the grid's corner, the
  // scene centre and the residual.
  const auto worldOf = [&](const TopologyPoint& p) {
    const std::uint64_t t = topologyFromWords(p.word0, p.word1);
    return Vec2{p.residualX + topologyCellX(t) / static_cast<double>(kGridCellMaxX) * spanX +
                    keyer.extent.minX + cache->sceneCentre.x,
                p.residualY + topologyCellY(t) / static_cast<double>(kGridCellMaxY) * spanY +
                    keyer.extent.minY + cache->sceneCentre.y};
  };
  // Entries are matched by instanceIndex, so the back end may return them in another order. An
  // index out of range is skipped, as it would write past the instances.
  for (const SceneMeta& meta : result.metadata) {
    if (meta.instanceIndex >= cache->instances.size()) continue;
    DwgGpuInstanceRecord& record = cache->instances[meta.instanceIndex];
    record.worldBounds = Aabb2{};
    record.worldBounds.expand(worldOf(meta.lo));
    record.worldBounds.expand(worldOf(meta.hi));
    record.mortonCode = meta.mortonCode;
  }
  sortByMorton(cache->instances, cache->leafOrder);
  // A scene with only fill loops has no instances; 2 * 0 - 1 would wrap around and buildNodes
  // needs at least one leaf.
  if (!cache->instances.empty()) {
    cache->nodes.reserve(2 * cache->instances.size() - 1);
    buildNodes(*cache, 0, cache->leafOrder.size());
  }
  DwgGpuSceneStats& stats = cache->stats;
  stats.keptPrototypes = cache->prototypes.size();
  stats.sceneVertices = scene.sceneVertices.size();
  stats.instances = cache->instances.size();
  stats.nodes = cache->nodes.size();
  // Measured after the tree is built, so the nodes and the leaf order are counted.
  stats.hostBytes = hostBytes(*cache);
  stats.fillLoops = builder.fillRecords.size();
  // Without a mirror the device figures stay 0.
  if (cache->mirror) {
    stats.deviceBytes = cache->mirror->deviceBytes();
    stats.residencyLevel = cache->mirror->residencyLevel();
    stats.paintRecordBytes = cache->mirror->instanceBufferBytes();
  }
  return cache;
}

}  // namespace kv::compute
