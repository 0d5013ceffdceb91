// The scratch of the running command, dropped as a whole whenever a command starts, finishes or
// is cancelled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "commands/selection/grid_snap_result.h"
#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"
#include "core/store/surface_material.h"

namespace kv {

// STRETCH selection modes, handed on to the selection rules.
inline constexpr std::uint8_t kSelectionModeAdd = 1;
inline constexpr std::uint8_t kSelectionModeRemove = 2;

// Every member's initial value is its reset value.
struct CommandStepState {
  std::vector<Vec2> points;
  std::vector<std::uint64_t> segmentIds;  // LINE segments created so far
  // One per LINE vertex: the grid node the point came with.
  std::vector<std::optional<GridSnapResult>> vertexGridSnaps;
  std::vector<PolylineVertex> polylineVertices;
  double polylineWidth = 0.0;
  std::vector<DwgSemanticSelectionRef> selectedLeaves;
  bool arcMode = false;                 // POLYLINE draws arcs
  bool widthPending = false;            // POLYLINE waits for a width
  std::optional<Vec2> arcMidPoint;      // POLYLINE arc through point waiting for its endpoint
  std::optional<std::uint64_t> pathId;  // ARRAYCURVE path
  std::optional<Vec2> secondPoint;
  std::vector<std::uint64_t> selectedEntityIds;
  std::vector<std::uint64_t> selectedBlockIds;
  std::vector<Vec2> polygonPoints;  // crossing polygon
  bool stretchCrossing = true;
  bool stretchDirection = false;
  std::uint8_t selectionMode = kSelectionModeAdd;
  std::optional<Vec2> crossingCorner;   // STRETCH: first corner of a typed crossing window
  std::vector<std::string> layerWords;  // LAYER option word first, then its values
  std::string textBuffer;               // text to place, section-properties text
  std::optional<Vec2> lastPoint;        // base of relative points and direct distance
  std::optional<Vec2> pickPoint;
  // The grid node of the latest canvas point; CURVE's first and previous nodes (LINE sets the
  // previous one too).
  std::optional<GridSnapResult> currentGridSnap;
  std::optional<GridSnapResult> firstGridSnap;
  std::optional<GridSnapResult> lastGridSnap;
  bool allWalls = false;             // LEAKSIM uses every wall
  std::optional<Vec2> sourcePoint;   // LEAKSIM source
  std::optional<double> stepLength;  // LEAKSIM cell size; RECTANGLE signed width
  std::vector<double> distances;     // OFFSET: the accepted distance; CHAMFER: both distances
  // CHAMFER and FILLET: the window's pick point with each object taken (empty when typed).
  std::vector<std::optional<Vec2>> objectPicks;
  std::vector<double> gridCounts;      // ARRAY: rows, then columns
  std::optional<Vec2> arrayBasePoint;  // ARRAYCURVE: the source point that lands on the path
  bool tangentAlignment = false;       // ARRAYCURVE turns items along the path
  std::string pendingOption;           // FILLET option waiting for its answer
  std::uint64_t operationCount = 0;
  std::optional<SurfaceMaterial> pendingSurfaceAppearance;
};

}  // namespace kv
