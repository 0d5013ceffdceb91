// Intersection candidates: segments hashed into cells of the query radius, and the crossing of
// the supporting lines of every pair that shares a cell.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "commands/selection/snap/object_snap_candidates.h"

namespace kv {
namespace {

// Segment pairs whose directions' cross product is below this are parallel.
constexpr double kParallelCross = 1e-10;
// Crossings whose squared distances differ by no more than this are ordered by entity id, so
// rounding noise does not decide between them.
constexpr double kEqualDistanceSquared = 1e-18;
// Cell coordinates are clamped here before they become integers; far beyond any real drawing.
constexpr double kMaxCellCoordinate = 4611686018427387904.0;  // 2^62

// One entry for each cell that a segment's box covers. The order puts equal cells side by side
// and, within a cell, the lower segment index first; the pair search relies on both.
struct CellEntry {
  std::int64_t cellX = 0;
  std::int64_t cellY = 0;
  std::uint32_t segment = 0;

  friend bool operator<(const CellEntry& a, const CellEntry& b) {
    if (a.cellX != b.cellX) return a.cellX < b.cellX;
    if (a.cellY != b.cellY) return a.cellY < b.cellY;
    return a.segment < b.segment;
  }
};

struct RankedCrossing {
  double distanceSquared = 0.0;
  ObjectSnapCandidate candidate;
};

// Orders by distance to the cursor, then by lower entity id. It serves as the heap order, the
// replacement test and the final sort, so all three agree on which crossing is better.
bool nearerCrossing(const RankedCrossing& a, const RankedCrossing& b) {
  if (a.distanceSquared < b.distanceSquared - kEqualDistanceSquared) return true;
  if (b.distanceSquared < a.distanceSquared - kEqualDistanceSquared) return false;
  return a.candidate.entityId < b.candidate.entityId;
}

// Rounds down rather than towards zero, so cells keep one width across the origin: with size 2,
// coordinate 3 falls in cell 1 and -3 in cell -2. The clamp comes before the cast because
// converting an out-of-range double to an integer is undefined.
std::int64_t cellIndex(double coordinate, double cellSize) {
  const double cell = std::floor(coordinate / cellSize);
  return static_cast<std::int64_t>(std::clamp(cell, -kMaxCellCoordinate, kMaxCellCoordinate));
}

bool isFiniteBox(const Aabb2& box) {
  return std::isfinite(box.minX) && std::isfinite(box.minY) && std::isfinite(box.maxX) &&
         std::isfinite(box.maxY);
}

bool contains(const Aabb2& box, Vec2 p) {
  return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
}

// Neighbouring segments of one path meet at their shared vertex, which is an endpoint already.
bool areNeighbours(const ObjectSnapSegment& first, const ObjectSnapSegment& second) {
  if (first.entityId != second.entityId || first.owner != second.owner) return false;
  // The indices are unsigned, so the smaller is subtracted from the larger to keep the gap from
  // wrapping.
  const std::uint32_t gap =
      first.index > second.index ? first.index - second.index : second.index - first.index;
  if (gap <= 1) return true;
  // A closed path also joins its last segment to its first: with count 5, indices 0 and 4 have gap
  // 4 and are neighbours.
  return first.closed != 0 && first.count > 1 && gap == first.count - 1;
}

// Each segment's box, cut to the query box when there is one, as the cells it covers; false
// when they would be more than the cell limit.
bool hashIntoCells(std::span<const ObjectSnapSegment> segments, const Aabb2& box, double cellSize,
                   std::vector<CellEntry>& entries) {
  const bool bounded = box.isValid();
  double cells = 0.0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Aabb2 extent;
    extent.expand(segments[i].start);
    extent.expand(segments[i].end);
    if (bounded) {
      // Only crossings inside the query box are kept, so a segment whose box misses it cannot
      // contribute.
      if (!extent.intersects(box)) continue;
      extent = {std::max(extent.minX, box.minX), std::max(extent.minY, box.minY),
                std::min(extent.maxX, box.maxX), std::min(extent.maxY, box.maxY)};
    }
    if (!extent.isValid() || !isFiniteBox(extent)) continue;
    // Both ends of the range are included. With size 2, a box from x 1 to 5 and y 0 to 1 covers
    // columns 0 to 2 of row 0, three cells.
    const std::int64_t x0 = cellIndex(extent.minX, cellSize);
    const std::int64_t x1 = cellIndex(extent.maxX, cellSize);
    const std::int64_t y0 = cellIndex(extent.minY, cellSize);
    const std::int64_t y1 = cellIndex(extent.maxY, cellSize);
    // Counted in doubles: the spans of far-flung cells overflow 64-bit products.
    cells += (static_cast<double>(x1) - static_cast<double>(x0) + 1.0) *
             (static_cast<double>(y1) - static_cast<double>(y0) + 1.0);
    // Tested on the running total before this segment's entries are added, so the list cannot
    // outgrow the limit. The caller discards a partly filled list.
    if (cells > static_cast<double>(kMaxIntersectionCells)) return false;
    for (std::int64_t x = x0; x <= x1; ++x) {
      for (std::int64_t y = y0; y <= y1; ++y)
        entries.push_back({x, y, static_cast<std::uint32_t>(i)});
    }
  }
  return true;
}

}  // namespace

std::vector<ObjectSnapCandidate> finalizeObjectSnapCandidates(
    std::span<const ObjectSnapSegment> segments, const Aabb2& box, double cellSize, Vec2 cursor,
    std::uint64_t limit) {
  // A crossing needs two segments, and segment indices must fit the 32 bits they get in a cell
  // entry and in each half of a pair key.
  if (segments.size() < 2 || segments.size() > std::numeric_limits<std::uint32_t>::max()) return {};
  const double h = std::fmax(cellSize, 1e-9);
  const bool bounded = box.isValid();
  std::vector<CellEntry> entries;
  if (!hashIntoCells(segments, box, h, entries)) return {};
  std::sort(entries.begin(), entries.end());

  const double onCursor = std::max(h * 1e-9, 1e-12);
  std::vector<ObjectSnapCandidate> all;
  std::vector<RankedCrossing> nearest;
  const auto worse = [](const RankedCrossing& a, const RankedCrossing& b) {
    return nearerCrossing(a, b);
  };
  std::unordered_set<std::uint64_t> seenPairs;
  // Each pass handles one run of entries with the same cell, which exists only because the list
  // was sorted.
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t last = first;
    while (last < entries.size() && entries[last].cellX == entries[first].cellX &&
           entries[last].cellY == entries[first].cellY) {
      ++last;
    }
    for (std::size_t j = first; j < last; ++j) {
      for (std::size_t k = j + 1; k < last; ++k) {
        const std::uint32_t cIndex = entries[j].segment;
        const std::uint32_t aIndex = entries[k].segment;
        const std::uint64_t pair = (static_cast<std::uint64_t>(cIndex) << 32) | aIndex;
        // Two segments can share several cells. The lower index is always in the high half of the
        // key, so the pair gives the same key each time and is computed once.
        if (!seenPairs.insert(pair).second) continue;
        const ObjectSnapSegment& c = segments[cIndex];
        const ObjectSnapSegment& a = segments[aIndex];
        if (areNeighbours(c, a)) continue;
        const Vec2 da = a.end - a.start;
        const Vec2 dc = c.end - c.start;
        const double den = da.y * dc.x - da.x * dc.y;
        // Written as a negated comparison so that a NaN cross product is skipped too.
        if (!(std::fabs(den) >= kParallelCross)) continue;
        // Position of the crossing along c, as a fraction of its length. For c from (0,0) to (4,0)
        // and a from (1,-1) to (1,1), den is 8 and u is 2/8 = 0.25, giving (1,0).
        const double u = ((a.start.x - c.start.x) * da.y - (a.start.y - c.start.y) * da.x) / den;
        const Vec2 point = c.start + dc * u;
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) continue;
        if (bounded && !contains(box, point)) continue;
        const ObjectSnapCandidate candidate{
            c.entityId, point, static_cast<std::uint8_t>(ObjectSnapKind::Intersection)};
        if (limit == 0) {
          all.push_back(candidate);
          continue;
        }
        const double d2 = lengthSquared(point - cursor);
        // Nothing can be meaningfully nearer than a crossing on the cursor, so the search stops
        // and returns that one alone.
        if (d2 <= onCursor * onCursor) return {candidate};
        const RankedCrossing ranked{d2, candidate};
        if (nearest.size() < limit) {
          nearest.push_back(ranked);
          std::push_heap(nearest.begin(), nearest.end(), worse);
        } else if (nearerCrossing(ranked, nearest.front())) {
          std::pop_heap(nearest.begin(), nearest.end(), worse);
          nearest.back() = ranked;
          std::push_heap(nearest.begin(), nearest.end(), worse);
        }
      }
    }
    first = last;
  }
  if (limit == 0) return all;
  // A heap is only partly ordered, so the survivors are sorted nearest first before they are
  // returned.
  std::stable_sort(nearest.begin(), nearest.end(), nearerCrossing);
  all.reserve(nearest.size());
  for (const RankedCrossing& ranked : nearest)
    all.push_back(ranked.candidate);
  return all;
}

}  // namespace kv
