// The drafting aids of the main window: the snap, grid, ortho and polar switches and parameters
// (stored in the drawing, so they travel with it) and the resolution of the raw cursor into the
// point a drawing command receives: object snap, else a grid node, else ortho or polar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "commands/selection/grid_snap_result.h"
#include "commands/selection/snap/snap_coordinator.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

struct ResolvedPoint {
  Vec2 cursor;  // the raw cursor
  Vec2 point;   // the resolved point, quantised to the drawing's 1e-6 step
  std::optional<ObjectSnapHit> objectSnap;  // when an object snap decided the point
  std::optional<GridSnapResult> gridSnap;   // when the grid decided the point
  std::uint8_t constrained = 0;             // ortho or polar moved the point

  friend bool operator==(const ResolvedPoint&, const ResolvedPoint&) = default;
};

// The snap engine's counters as the window's OSNAPSTATS line shows them.
struct SnapTelemetry {
  std::uint64_t rebuilds = 0;
  std::size_t hotCandidates = 0;
  double cursorSpeed = 0.0;  // pixels per second
  std::uint64_t intersectionJobs = 0;
  std::uint64_t intersectionHits = 0;
  std::uint64_t candidateCaps = 0;  // builds that kept only the nearest candidates
  std::uint64_t segmentCaps = 0;    // deferred segment lists that kept only the nearest
  std::size_t segmentCount = 0;     // of the last deferred list
  bool candidateCapReached = false;
  bool segmentCapReached = false;
  bool workerRunning = false;
};

// Lives in the window and works on the active drawing, on the UI thread only.
class DraftingAids {
 public:
  explicit DraftingAids(Document* document);

  // Points the aids and their snap engine at the drawing (null allowed) and drops every cache,
  // the last resolution included.
  void bindDocument(Document* document);
  // Drops everything that depends on the drawing or its settings; a running background snap
  // task becomes stale. The last resolution is reset but stays marked as taken.
  void invalidate();

  // Each flips its switch and answers the new state; false, with nothing changed, without a
  // drawing. Grid snap and object snap turn the snap master on with them; ortho and polar turn
  // each other off.
  bool toggleSnapMaster();
  bool toggleGridSnap();
  bool toggleObjectSnap();
  bool toggleOrtho();
  bool togglePolar();

  // Without a drawing these do nothing. Values that are not finite or not positive are
  // ignored; the spacing is kept within [1, 1e9], or [0.0001, 1e9] while BLOCKEDIT's fine grid
  // precision is on.
  void setSnapMaster(bool on);
  void setPolarIncrement(double degrees);
  void setGridSnapSpacing(double spacing);
  // Stores the grid frame as given (origin, angle in radians).
  void setGridFrame(double originX, double originY, double angleRadians);

  // The point a command receives for a cursor move over the pane; kept as the last resolution.
  ResolvedPoint resolvePoint(Vec2 cursor, std::optional<Vec2> base, const SnapViewFrame& frame);

  // The last resolution: dropped, copied, its point, and whether one was taken since binding.
  void clearCursorResolution();
  ResolvedPoint cursorResolution() const { return lastResolution_; }
  Vec2 resolvedCursorPoint() const { return lastResolution_.point; }
  bool hasCursorResolution() const { return lastResolutionValid_ != 0; }

  SnapTelemetry snapTelemetry() const;
  // Zeroes the counters; the speed, the candidates and the worker are left as they are.
  void resetSnapTelemetry();

  Document* document() const { return document_; }
  SnapCoordinator& snapCoordinator() { return coordinator_; }

 private:
  std::optional<GridSnapResult> snapToScreenGrid(Vec2 cursor, const SnapViewFrame& frame);
  ResolvedPoint remember(const ResolvedPoint& resolved);
  bool flip(std::uint8_t& flag);

  Document* document_ = nullptr;
  SnapCoordinator coordinator_;
  ResolvedPoint lastResolution_;
  std::uint8_t lastResolutionValid_ = 0;
};

}  // namespace kv
