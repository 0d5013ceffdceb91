// The object-snap engine of the main window: on each cursor move, the candidate within the snap
// aperture, from a small grid of candidates built around the cursor and reused while the cursor
// stays near, with intersections refined by one background task.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "commands/selection/snap/object_snap_candidates.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;
class DwgSemanticStore;

// Candidates kept per build, the nearest first.
inline constexpr std::size_t kSnapGridSlots = 384;
// Squared pixel distances closer than this are a tie, which the lower entity id wins.
inline constexpr double kEqualSquaredPixels = 1e-12;
// Intersections the background task answers with.
inline constexpr std::uint64_t kPrecisionResultLimit = 96;

// What the window's cursor handler knows of the pane under the cursor.
struct SnapViewFrame {
  double viewScale = 0.0;  // screen pixels per drawing unit
  double paneWidth = 0.0;  // pixels
  double paneHeight = 0.0;
  Aabb2 worldRect;  // the pane's drawing area; not read by the snap engine
};

struct ObjectSnapHit {
  std::uint64_t entityId = 0;
  Vec2 point;
  // Squared screen distance from the cursor in sixteenths of a square pixel, (4 d)^2 for d
  // pixels, truncated and capped at 4294967295.
  std::uint32_t distance = 0;
  std::uint8_t kind = 0;

  friend bool operator==(const ObjectSnapHit&, const ObjectSnapHit&) = default;
};

enum class SnapMotionMode : std::uint8_t { Fast = 0, Moderate = 1, Settled = 2 };

// The engine's counters, read by the window's snap telemetry.
struct SnapCounters {
  std::uint64_t builds = 0;
  std::uint64_t launches = 0;
  std::uint64_t intersectionHits = 0;
  std::uint64_t truncatedBuilds = 0;
  std::uint64_t truncatedSegmentLists = 0;
  std::uint64_t lastSegmentCount = 0;
  std::uint8_t lastSegmentListTruncated = 0;
};

class SnapCoordinator {
 public:
  using Candidates = std::vector<ObjectSnapCandidate>;
  // Steady-clock nanoseconds.
  using Clock = std::function<std::int64_t()>;
  // Starts the background body and hands back its future; the default runs it with
  // std::async on a thread of its own.
  using TaskLauncher = std::function<std::future<Candidates>(std::function<Candidates()>)>;

  explicit SnapCoordinator(Document* document);
  // Waits for a running background task, whose future it holds.
  ~SnapCoordinator() = default;
  SnapCoordinator(const SnapCoordinator&) = delete;
  SnapCoordinator& operator=(const SnapCoordinator&) = delete;

  // Test and benchmark seams: the cursor clock, the task start and the scan's vector level
  // (cursorSimdLevel by default).
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setTaskLauncher(TaskLauncher launcher) { launcher_ = std::move(launcher); }
  void setScanSimdLevel(std::uint8_t level) { scanSimdLevel_ = level; }

  void bind(Document* document) { document_ = document; }
  Document* document() const { return document_; }

  // The snap hit of one cursor move, or none (also while snapping or object snap is off, for
  // a non-finite cursor and for an unusable view scale).
  std::optional<ObjectSnapHit> snap(Vec2 cursor, std::optional<Vec2> base,
                                    const SnapViewFrame& frame);
  // Rebuilds the candidate grid around the cursor with the given mode mask; may start the
  // background task on the segments it deferred.
  void beginQuery(Vec2 cursor, std::optional<Vec2> base, const SnapViewFrame& frame,
                  std::uint32_t modes);
  // The nearest grid candidate within r pixels of the cursor.
  std::optional<ObjectSnapHit> nearestCandidate(Vec2 cursor, double radiusPixels) const;
  // Takes a finished background answer without waiting: adopted when fresh and near, else
  // dropped together with the grid.
  void pollPrecision(Vec2 cursor);
  void launchPrecision(ObjectSnapDeferredWork work, Vec2 cursor, double scale);
  // Copies the document's grid frame, spacing and polar increment when they changed.
  void refreshGridFrame();
  // Drops everything that depends on the document or its settings; a running task's answer
  // becomes stale.
  void invalidate();

  // The cached grid frame.
  Vec2 gridOrigin() const { return gridOrigin_; }
  const std::array<double, 4>& gridRotation() const { return gridRotation_; }
  double gridAngle() const { return gridAngle_; }
  double gridSpacing() const { return gridSpacing_; }
  double polarIncrement() const { return polarIncrement_; }

  const SnapCounters& counters() const { return counters_; }
  void resetCounters();
  std::uint32_t candidateCount() const { return count_; }
  bool lastBuildTruncated() const { return lastBuildTruncated_ != 0; }
  double speedAverage() const { return speedAverage_; }
  bool precisionPending() const { return pending_ != 0; }
  SnapMotionMode motionMode() const { return motionMode_; }
  double aperture() const { return aperture_; }
  double outerAperture() const { return outerAperture_; }
  bool candidatesValid() const { return candidatesValid_ != 0; }
  const Candidates& precisionResults() const { return precisionResults_; }

 private:
  struct Stamps {
    std::uint64_t geometry = 0;
    std::uint64_t blocks = 0;
    const DwgSemanticStore* semantic = nullptr;

    friend bool operator==(const Stamps&, const Stamps&) = default;
  };

  Stamps currentStamps() const;
  void trackMotion(Vec2 cursor, double scale);
  bool canReuse(Vec2 cursor, std::optional<Vec2> base, double scale, std::uint32_t modes) const;
  std::optional<ObjectSnapHit> precisionAnswer(Vec2 cursor) const;
  std::uint16_t quantizedOffset(double delta) const;
  double squaredPixels(Vec2 a, Vec2 b, double scale) const;
  // A hit's distance field for an exact squared pixel distance.
  static std::uint32_t hitDistance(double squaredPixels);

  Document* document_ = nullptr;
  Clock clock_;
  TaskLauncher launcher_;
  std::uint8_t scanSimdLevel_ = 0;

  Stamps buildStamps_;
  std::uint32_t documentModes_ = 0;
  std::uint32_t effectiveModes_ = 0;
  std::uint32_t count_ = 0;
  double scale_ = 0.0;
  double aperture_ = 0.0;
  double outerAperture_ = 0.0;
  Vec2 queryCursor_;
  Vec2 basePoint_;
  std::uint8_t basePresent_ = 0;

  Vec2 gridOrigin_;
  std::array<double, 4> gridRotation_{1.0, 0.0, 0.0, 1.0};  // cos, sin, -sin, cos
  double gridAngle_ = 0.0;
  double gridSpacing_ = 10.0;
  double polarIncrement_ = 15.0;

  std::uint8_t candidatesValid_ = 0;
  std::uint8_t gridFrameValid_ = 0;
  std::uint8_t lastBuildTruncated_ = 0;

  std::array<std::uint64_t, kSnapGridSlots> ids_{};
  std::array<Vec2, kSnapGridSlots> points_{};
  // Offsets from the query cursor in quarter pixels, wrapped to 16 bits.
  std::array<std::uint16_t, kSnapGridSlots> qx_{};
  std::array<std::uint16_t, kSnapGridSlots> qy_{};
  std::array<std::uint8_t, kSnapGridSlots> kinds_{};

  ObjectSnapHit lastHit_;
  std::uint8_t lastHitValid_ = 0;

  std::int64_t lastTime_ = 0;
  Vec2 lastCursor_;
  Vec2 motionDirection_;
  double speedAverage_ = 0.0;  // pixels per second
  std::uint8_t trackingValid_ = 0;
  SnapMotionMode motionMode_ = SnapMotionMode::Settled;

  std::future<Candidates> task_;
  std::uint8_t pending_ = 0;
  std::uint64_t queryGeneration_ = 0;
  std::uint64_t launchGeneration_ = 0;
  Stamps launchStamps_;
  Vec2 launchCursor_;
  double launchScale_ = 1.0;
  Candidates precisionResults_;

  SnapCounters counters_;
};

}  // namespace kv
