// What every snap source hands its points and segments to: the emission filters, the nearest
// candidates heap, the segment handler with its deferred heap, the path builder and the rings
// remembered for tangents.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "commands/selection/snap/object_snap_candidates.h"
#include "core/clip/clip_stack.h"

namespace kv {

class Document;

namespace snap_internal {

class SnapCollector {
 public:
  SnapCollector(const Document& document, const ObjectSnapBuildParams& params);

  // Q: the caller's box grown by a quarter of the radius; invalid means everywhere.
  const Aabb2& queryBox() const { return queryBox_; }
  double radius() const { return radius_; }
  Vec2 cursor() const { return params_.cursor; }
  bool inPlaceEdit() const { return inPlaceEdit_; }
  bool wants(ObjectSnapKind kind) const { return (params_.modes & objectSnapModeBit(kind)) != 0; }

  // One candidate point, kept when its kind is enabled, its owner lies in an open in-place edit,
  // it lies in Q and, with a clip stack, shows through it.
  void emit(ObjectSnapKind kind, std::uint64_t entityId, Vec2 point, std::uint64_t owner,
            const ClipStack* clip = nullptr);
  // One straight piece for perpendicular feet and intersections; with a clip stack only its
  // visible pieces, each with the piece's index and count.
  void segment(std::uint64_t entityId, std::uint64_t owner, Vec2 a, Vec2 b, std::uint32_t index,
               std::uint32_t count, bool closed, const ClipStack* clip);
  // The points of a path: endpoints at its vertices (at every point when it has none), the
  // given midpoints (else chord midpoints), its segments, the centre of a closed one.
  void path(std::uint64_t entityId, std::uint64_t owner, std::span<const Vec2> points, bool closed,
            const ClipStack* clip, std::span<const Vec2> vertices, std::span<const Vec2> midpoints);

  // Adds the intersections (when not deferred) and tangents, hands the deferred segments over
  // and returns the candidates; call once, after every source.
  std::vector<ObjectSnapCandidate> finish();

 private:
  struct Ranked {
    double distanceSquared = 0.0;
    int priority = 0;
    ObjectSnapCandidate candidate;
  };
  struct RankedSegment {
    double distanceSquared = 0.0;
    ObjectSnapSegment segment;
  };
  struct Ring {
    std::uint64_t entityId = 0;
    std::vector<Vec2> points;
  };

  bool ownerInScope(std::uint64_t owner) const;
  void accept(ObjectSnapKind kind, std::uint64_t entityId, Vec2 point);
  void handleSegment(const ObjectSnapSegment& piece);
  void emitIntersections();
  void emitTangents();
  void handOverDeferred();

  const Document& document_;
  const ObjectSnapBuildParams& params_;
  Aabb2 queryBox_;
  double radius_ = 1e-9;
  bool inPlaceEdit_ = false;
  bool intersections_ = false;
  bool deferring_ = false;
  bool perpendicular_ = false;
  bool collectsSegments_ = false;
  ObjectSnapBuildStats stats_;
  // Without a limit, one list per kind; with one, a heap whose front is the worst kept.
  std::vector<ObjectSnapCandidate> byKind_[kObjectSnapKindCount];
  std::vector<Ranked> nearest_;
  std::vector<ObjectSnapSegment> segments_;
  std::vector<RankedSegment> deferred_;
  std::vector<Ring> rings_;
  std::vector<ClipSegment> pieces_;
};

}  // namespace snap_internal
}  // namespace kv
