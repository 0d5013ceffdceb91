// The object-snap candidates of a drawing near the cursor: endpoints, midpoints, centres,
// perpendicular feet, tangent points and intersections of native entities, block content and
// imported DWG leaves. Intersections, quadratic in the segments, may be left to a later call.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "commands/selection/snap/object_snap_kind.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// Segments kept for a deferred intersection pass: the nearest to the cursor.
inline constexpr std::size_t kMaxDeferredSnapSegments = 512;
// An intersection pass that would hash more cells than this answers nothing: only segments far
// longer than the query radius (without a box to cut them) come near it.
inline constexpr std::uint64_t kMaxIntersectionCells = 1ull << 24;

struct ObjectSnapCandidate {
  // A native entity id, the entity id of a block component for block content, or the source
  // reference (bit 63 set) of an imported DWG leaf.
  std::uint64_t entityId = 0;
  Vec2 point;  // world
  std::uint8_t kind = 0;

  friend bool operator==(const ObjectSnapCandidate&, const ObjectSnapCandidate&) = default;
};

// One straight piece of an entity, kept for intersections.
struct ObjectSnapSegment {
  std::uint64_t entityId = 0;
  // The block instance it lies in, the leaf id of a DWG leaf, 0 at top level.
  std::uint64_t owner = 0;
  Vec2 start;
  Vec2 end;
  std::uint32_t index = 0;  // of the segment within its path
  std::uint32_t count = 0;  // segments of its path
  std::uint8_t closed = 0;  // the path is closed
};

// What a deferred intersection pass works on; moved to the pass whole.
struct ObjectSnapDeferredWork {
  std::vector<ObjectSnapSegment> segments;
  Aabb2 queryBox;
  double cellSize = 1000.0;
  Vec2 cursor;
  std::uint64_t resultLimit = 0;
  std::uint8_t segmentsTruncated = 0;
};

struct ObjectSnapBuildStats {
  std::uint64_t emitted = 0;  // candidates that passed the emission filters
  std::uint64_t finalCount = 0;
  std::uint64_t segmentsConsidered = 0;
  // Segments collected, or handed to the deferred work.
  std::uint64_t segmentCount = 0;
  std::uint8_t truncated = 0;          // the candidate heap was full at least once
  std::uint8_t segmentsTruncated = 0;  // the deferred segment heap was full at least once
};

struct ObjectSnapBuildParams {
  std::uint32_t modes = kAllObjectSnapModes;  // bit k enables kind k
  Vec2 basePoint;
  std::uint8_t basePresent = 0;  // perpendicular feet and tangents need the base point
  Aabb2 queryBox;                // an invalid box means no restriction
  double radius = 0.0;           // world radius of the query; at least 1e-9 is used
  std::uint8_t hint = 0;         // visit DWG leaves with a spatial hint towards the motion
  Vec2 cursor;                   // distances are measured from it
  Vec2 direction;                // cursor motion, unit or zero
  std::uint8_t hintValue = 0;
  std::uint8_t defer = 0;  // leave intersections to finalizeObjectSnapCandidates
  ObjectSnapDeferredWork* deferredWork = nullptr;
  std::uint64_t limit = 0;  // 0 keeps every candidate, else the nearest limit
  ObjectSnapBuildStats* statistics = nullptr;
};

// The candidates of the drawing within the query box grown by a quarter of the radius. With a
// limit, the nearest first (ties by kind priority, then entity id); without, endpoints,
// intersections, midpoints, centres, perpendiculars and tangents, each in the order found. The
// drawing is only read; the store builds its spatial index on first use.
std::vector<ObjectSnapCandidate> buildObjectSnapCandidates(Document& document,
                                                           const ObjectSnapBuildParams& params);

// The crossings of the supporting lines of segment pairs that share a cell of the given size,
// within the box when it is valid; neighbouring segments of one path are not paired. With a
// limit, a crossing on the cursor comes back alone, else the limit nearest, nearest first.
std::vector<ObjectSnapCandidate> finalizeObjectSnapCandidates(
    std::span<const ObjectSnapSegment> segments, const Aabb2& box, double cellSize, Vec2 cursor,
    std::uint64_t limit);

}  // namespace kv
