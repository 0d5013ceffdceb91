// The walls of a leak screen: a flat list of world segments gathered from the selection or the
// whole drawing, through native entities, nested blocks, imported DWG objects and references.
// Whatever cannot be interpreted exactly (clips, unresolved references, invalid arcs) is refused
// with its reason rather than approximated.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

namespace vqm_leak {

// Layers the simulation draws its results on; what lies there is never a wall.
inline constexpr std::string_view kLeakOutputLayerPrefix = "VQM_LEAKSIM_";
// Segments the command asks for at most.
inline constexpr std::uint64_t kDefaultWallSegmentLimit = 100000;
// Reference cells and nested block instances entered by one collection. Arrays of references
// nested in references multiply, and a drawing whose leaves hold no wall never reaches the
// segment limit, so the walk itself needs a bound.
inline constexpr std::uint64_t kMaxWallWalkPlacements = 1000000;
// Deepest reference nesting walked; level 0 is the drawing's own placements.
inline constexpr std::uint32_t kMaxXrefWallDepth = 64;
// Largest reference array walked, columns times rows.
inline constexpr std::uint64_t kMaxXrefArrayCells = 10000;
// Segments of one imported arc: 24 per radian of sweep within these bounds.
inline constexpr std::uint32_t kMinArcWallSegments = 12;
inline constexpr std::uint32_t kMaxArcWallSegments = 512;

struct WallSegment {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;

  friend bool operator==(const WallSegment&, const WallSegment&) = default;
};

struct WallCollection {
  std::vector<WallSegment> segments;
  std::uint64_t blockLeaves = 0;     // entity leaves reached through block definitions
  std::uint64_t xrefPlacements = 0;  // reference array cells walked
  std::string message;               // empty on success, else the first failure
  std::uint64_t segmentLimit = kDefaultWallSegmentLimit;

  // The only way a segment enters: false with the message set past the limit or for a
  // non-finite end; a segment of squared length 1e-12 or less is dropped as a success.
  bool addSegment(Vec2 start, Vec2 end);
  // Consecutive points mapped through placement and joined, closed back to the first when
  // asked and there are at least three points (two points flagged closed are one wall, not the
  // same wall twice).
  bool addChain(std::span<const Vec2> points, bool closed, const AffineFunction2D& placement);
  // Sets the message unless an earlier failure already did; always false.
  bool fail(std::string reason);
};

// Turns a copy of a drawing imported from DWG into native entities; false with the reason in
// message (when it writes one) on failure.
using DwgMaterializer = std::function<bool(Document& copy, std::string* message)>;

// The walls of the selection when there is one, else of the whole drawing and its references.
// The document is only read; the materializer works on a copy and may be empty.
WallCollection collectWalls(const Document& document, std::uint64_t segmentLimit,
                            const DwgMaterializer& materializer);

// The walls of one native entity mapped through placement: a line, the stored points of a
// polyline or curve, every loop of a surface. Nothing for an unknown id, an entity on a
// simulation output layer or any other kind.
bool addEntityWalls(WallCollection& collection, const Document& document, std::uint64_t entityId,
                    const AffineFunction2D& placement);

}  // namespace vqm_leak
}  // namespace kv
