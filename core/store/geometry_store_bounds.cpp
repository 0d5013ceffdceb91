// Bounding boxes of stored entities, kept in a cache that lives for one revision of the store.
#include "core/store/geometry_store.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/dimension/dimension_geometry.h"
#include "core/store/internal/record_access.h"
#include "core/text/cad_text.h"
#include "core/text/drawn_text_slant.h"
#include "core/text/text_block_lines.h"
#include "platform/compute/worker_pool.h"

namespace kv {
namespace {

// A ray has no end: its box stands for the whole drawing plane.
constexpr double kRayExtent = 1e15;

Aabb2 boxOf(std::span<const Vec2> points) {
  Aabb2 box;
  for (const Vec2 p : points)
    box.expand(p);
  return box;
}

Aabb2 pathBounds(const GeometryStore& store, const PathRecord& path) {
  Aabb2 box = boxOf(store.pathPoints(path.id));
  if (path.spline) {
    for (const Vec2 p : path.spline->controlPoints)
      box.expand(p);
  }
  if (path.kind != EntityKind::kPolyline || !box.isValid()) return box;
  // A wide polyline draws up to its half-width beyond its points; twice the width leaves room
  // for joins.
  double widest = 0.0;
  for (const PolylineVertex& v : path.vertices)
    widest = std::max({widest, v.startWidth, v.endWidth});
  const double grow = 2.0 * widest;
  if (grow > 0.0 && std::isfinite(grow)) {
    box.minX -= grow;
    box.minY -= grow;
    box.maxX += grow;
    box.maxY += grow;
  }
  return box;
}

Aabb2 surfaceBounds(const GeometryStore& store, const SurfaceRecord& surface) {
  Aabb2 box;
  const std::uint32_t loops = store.surfaceLoopCount(surface.id);
  for (std::uint32_t i = 0; i < loops; ++i)
    box.include(boxOf(store.surfaceLoopPoints(surface.id, i)));
  return box;
}

Aabb2 dimensionBounds(const DimensionRecord& dimension) {
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(dimension);
  Aabb2 box;
  if (!geometry) {
    box.expand(dimension.p1);
    box.expand(dimension.p2);
    box.expand(dimension.p3);
    return box;
  }
  for (const auto& [from, to] : geometry->segments) {
    box.expand(from);
    box.expand(to);
  }
  box.expand(geometry->textAnchor);
  return box;
}

// The box of a live id's record; false for an unknown id.
bool recordBounds(const GeometryStore& store, std::uint64_t id, Aabb2& box) {
  return internal::visitRecord(store, id, [&](const auto& record) {
    using Record = std::decay_t<decltype(record)>;
    if constexpr (std::is_same_v<Record, LineRecord>) {
      if (record.isRay) {
        box = Aabb2{-kRayExtent, -kRayExtent, kRayExtent, kRayExtent};
      } else {
        box.expand(record.a);
        box.expand(record.b);
      }
    } else if constexpr (std::is_same_v<Record, PathRecord>) {
      box = pathBounds(store, record);
    } else if constexpr (std::is_same_v<Record, SurfaceRecord>) {
      box = surfaceBounds(store, record);
    } else if constexpr (std::is_same_v<Record, PointRecord>) {
      box.expand(record.position);
    } else if constexpr (std::is_same_v<Record, DimensionRecord>) {
      box = dimensionBounds(record);
    } else if constexpr (std::is_same_v<Record, TextRecord>) {
      box = textRecordBounds(record);
    }
  });
}

// Lines and points are measured faster than their cache entry is found, and a drawing of a
// million lines would otherwise keep a million entries; empty for every other id.
std::optional<Aabb2> directBounds(const GeometryStore& store, std::uint64_t id) {
  const auto found = store.entityIndex.find(id);
  if (found == store.entityIndex.end()) return std::nullopt;
  const std::uint32_t index = found->second.index;
  if (found->second.kind == EntityKind::kLine && index < store.lines.size()) {
    const LineRecord& line = store.lines[index];
    if (line.isRay) return Aabb2{-kRayExtent, -kRayExtent, kRayExtent, kRayExtent};
    Aabb2 box;
    box.expand(line.a);
    box.expand(line.b);
    return box;
  }
  if (found->second.kind == EntityKind::kPoint && index < store.pointRecords.size()) {
    Aabb2 box;
    box.expand(store.pointRecords[index].position);
    return box;
  }
  return std::nullopt;
}

// The box of an id that directBounds leaves to the cache: the cache's own, else the record's,
// which the cache is to keep when fresh comes back true.
Aabb2 cachedOrRecordBounds(const GeometryStore& store, std::uint64_t id, bool& fresh) {
  fresh = false;
  if (const auto cached = store.boundsCache.find(id); cached != store.boundsCache.end())
    return cached->second;
  Aabb2 box;
  fresh = recordBounds(store, id, box);
  return box;
}

// The cache lives for one revision of the store.
void dropStaleBoundsCache(GeometryStore& store) {
  if (store.boundsCacheRevision == store.revision) return;
  store.boundsCache.clear();
  store.boundsCacheRevision = store.revision;
}

// Ids measured by one task of entityBoundsOf.
constexpr std::size_t kBoundsPerTask = 1 << 14;

}  // namespace

Aabb2 GeometryStore::entityBounds(std::uint64_t id) {
  if (const std::optional<Aabb2> direct = directBounds(*this, id)) return *direct;
  dropStaleBoundsCache(*this);
  bool fresh = false;
  const Aabb2 box = cachedOrRecordBounds(*this, id, fresh);
  if (fresh) boundsCache.emplace(id, box);
  return box;
}

std::vector<Aabb2> GeometryStore::entityBoundsOf(std::span<const std::uint64_t> ids,
                                                 platform::WorkerPool& pool) {
  dropStaleBoundsCache(*this);
  std::vector<Aabb2> boxes(ids.size());
  // Per task, the positions of the boxes the cache is to keep; the cache is only read meanwhile.
  std::vector<std::vector<std::size_t>> fresh((ids.size() + kBoundsPerTask - 1) / kBoundsPerTask);
  pool.run(fresh.size(), [&](std::uint64_t task) {
    const std::size_t end = std::min(ids.size(), (task + 1) * kBoundsPerTask);
    for (std::size_t i = task * kBoundsPerTask; i < end; ++i) {
      if (const std::optional<Aabb2> direct = directBounds(*this, ids[i])) {
        boxes[i] = *direct;
        continue;
      }
      bool keep = false;
      boxes[i] = cachedOrRecordBounds(*this, ids[i], keep);
      if (keep) fresh[task].push_back(i);
    }
  });
  // Room first: growing the cache entry by entry would rehash it again and again, on one thread.
  std::size_t entries = boundsCache.size();
  for (const std::vector<std::size_t>& positions : fresh)
    entries += positions.size();
  boundsCache.reserve(entries);
  for (const std::vector<std::size_t>& positions : fresh)
    for (const std::size_t i : positions)
      boundsCache.emplace(ids[i], boxes[i]);
  return boxes;
}

Aabb2 GeometryStore::computeEntityBounds(std::uint64_t id) const {
  Aabb2 box;
  recordBounds(*this, id, box);
  return box;
}

Aabb2 textRecordBounds(const TextRecord& text) {
  const bool mtext = text.isMText != 0;
  const std::string block = drawnCadText(text.text, mtext);
  const bool boxed = mtext && text.boxWidth > 0.0;
  const double widthFactor = drawnWidthFactor(text.slant.widthFactor);
  // An MTEXT's box already is as wide as its lines are drawn.
  const double width = boxed ? text.boxWidth : estimatedTextWidth(block, text.height) * widthFactor;
  const std::size_t lines = estimatedLineCount(block, text.height, boxed ? text.boxWidth : 0.0);
  const double height = (static_cast<double>(lines - 1) * text.lineSpacing + 1.0) * text.height;
  // The rows above the first baseline lean forward, those below it back, by the oblique angle
  // stretched along the baseline as the letters are.
  const double lean = drawnObliqueLean(text.slant.obliqueAngle) * widthFactor;
  const Vec2 d{std::cos(text.rotation), std::sin(text.rotation)};
  const Vec2 n{-d.y, d.x};
  const Vec2 p = mtext ? text.position - n * height : text.position;
  const double bottomLean = mtext ? -lean * (height - text.height) : 0.0;
  const double topLean = mtext ? lean * text.height : lean * height;
  Aabb2 box;
  box.expand(p + d * bottomLean);
  box.expand(p + d * (width + bottomLean));
  box.expand(p + d * topLean + n * height);
  box.expand(p + d * (width + topLean) + n * height);
  return box;
}

}  // namespace kv
