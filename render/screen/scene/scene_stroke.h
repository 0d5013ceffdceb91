// The stroke and fill operations the screen painters draw an entity or an imported leaf with:
// a clipped segment under a placement, a segment in a linetype, a wide polyline's fill, the fill
// of a set of loops, the grip marker, and long point lists mapped in batches.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/point_figure.h"
#include "core/geometry/vec2.h"
#include "platform/gfx/canvas.h"
#include "render/screen/scene/screen_surface.h"
#include "render/screen/scene_view_mapping.h"
#include "text/linetypes/builtin_linetypes.h"
#include "text/linetypes/dashed_segments.h"

namespace kv {
struct PathRecord;
}

namespace kv::ui {

// The thinnest stroke a lineweight draws with on screen, in pixels.
inline constexpr float kMinimumStrokeWidth = 1.15f;
// Half the length of each bar of the cross a one-point path is drawn as, in pixels.
inline constexpr float kPointCrossArm = 4.0f;

// Where the stroke's points come from, which decides its placement and the size of its dots.
enum class StrokeVariant : std::uint8_t {
  TopLevel,   // the drawing's own entities, in drawing coordinates
  Placed,     // imported leaves and block components under their placement
  Reference,  // entities of attached drawings
};

// The frame's scratch vectors, reused by every entity of the frame.
struct SceneStrokeScratch {
  std::vector<render::DashPiece> pieces;
  std::vector<ClipSegment> intervals;
  std::vector<std::vector<Vec2>> polygons;
  std::vector<Vec2> polygon;
  std::vector<Vec2> clipped;
};

// The stack's planes when it has any, else null.
const ClippingPlaneStack* activePlanes(const ClippingPlaneStack* planes);

// The segment (drawing coordinates) clipped by the planes, drawn as one line.
void drawClippedSegment(ScreenSurface& surface, const ClippingPlaneStack* planes,
                        const SceneViewMapping& mapping, Vec2 a, Vec2 b,
                        const platform::SolidBrush& brush, float width);

// The square grip of an endpoint: hot grips are 10 px filled with the outline colour and a 2 px
// border, others 7.6 px filled with the fill colour and a 1.5 px border. Nothing beyond a plane.
void drawGripMarker(ScreenSurface& surface, const ClippingPlaneStack* planes,
                    const SceneViewMapping& mapping, const platform::SolidBrush& outline,
                    const platform::SolidBrush& fill, Vec2 point, bool hot);

// The stroke state of one entity or leaf; it owns nothing and lives while that one is drawn.
struct SceneStroke {
  ScreenSurface& surface;
  const SceneViewMapping& mapping;
  const platform::SolidBrush& brush;
  float strokeWidth = 1.0f;
  // Null or without dashes: continuous.
  const LinetypeDefinition* linetype = nullptr;
  double linetypeScale = 1.0;
  // Null for the identity (top-level strokes).
  const AffineFunction2D* placement = nullptr;
  const ClippingPlaneStack* planes = nullptr;
  const ClipStack* clipStack = nullptr;
  SceneStrokeScratch& scratch;
  StrokeVariant variant = StrokeVariant::TopLevel;

  // One straight piece between two points of the entity's own coordinates.
  void drawSegment(Vec2 a, Vec2 b);
  // The piece in the linetype; startDistance is the length drawn before a, so the pattern runs
  // on along a path.
  void drawLinetypeSegment(Vec2 a, Vec2 b, double startDistance);
  // The points joined in order in the linetype, the pattern running on from piece to piece; a
  // closed run of more than two points also joins the last to the first.
  void drawLinetypePolyline(std::span<const Vec2> points, bool closed);
  // The area of a polyline with vertex widths as one winding fill; true when a geometry was
  // filled (an empty one included), false when a clip-stack clip failed.
  bool fillWidePolyline(const PathRecord& path);
  // All loops as one even-odd fill in the brush's colour, so inner loops cut holes.
  void fillLoops(std::span<const std::span<const Vec2>> loops);
  // All loops as one fill in the colour by the rule.
  void fillLoops(std::span<const std::span<const Vec2>> loops, platform::CanvasColor colour,
                 platform::FillRule rule);
  // Already placed points: clipped by the planes and the clip stack and drawn.
  void drawPlacedSegment(Vec2 a, Vec2 b);

  bool continuous() const { return linetype == nullptr || linetype->pattern.empty(); }
  float dotRadius() const;
  Vec2 place(Vec2 p) const { return placement ? placement->apply(p) : p; }
};

// The figure the point display makes of a point at world (drawing coordinates, already placed),
// its strokes clipped as drawPlacedSegment clips them and its dot one pixel, in the stroke's
// brush; the sizes relative to the view take the mapping's view height.
void drawPointFigure(SceneStroke& stroke, const PointDisplay& display, Vec2 world);

// A point list mapped through the placement in batches and drawn pair by pair with
// drawClippedSegment (planes only); closed lists of more than 2 points close.
void forEachTransformedSegment(const AffineFunction2D& placement, std::span<const Vec2> points,
                               bool closed, ScreenSurface& surface,
                               const ClippingPlaneStack* planes, const SceneViewMapping& mapping,
                               const platform::SolidBrush& brush, float width);

// The same under the stroke's planes and clip stack; closed lists of at least 3 points close
// with the already placed pair.
void drawClippedPolyline(const AffineFunction2D& placement, std::span<const Vec2> points,
                         bool closed, SceneStroke& stroke);

}  // namespace kv::ui
