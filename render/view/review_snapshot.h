// The drawing half of review snapshots: the view mapping of one snapshot and the render of a
// drawing through the shared scene renderer onto an image canvas.
#pragma once

#include <cstdint>
#include <optional>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "platform/gfx/canvas_shapes.h"
#include "render/core/render_backend.h"
#include "render/core/scene_render_types.h"

namespace kv {

class Document;

namespace platform {
class ImageCanvas;
}

namespace ui {

class UiRenderer;

// Snapshot images are never smaller or larger than this on either side.
inline constexpr std::uint32_t kMinReviewSnapshotSide = 256;
inline constexpr std::uint32_t kMaxReviewSnapshotSide = 4096;
// Snapshot background and the fill of wipeouts in it, 0x00RRGGBB.
inline constexpr std::uint32_t kReviewSnapshotBackground = 0x232323;

struct ReviewSnapshotView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Vec2 centre;
  // Pixels per drawing unit.
  double scale = 1.0;
  // What the renderer is asked to draw, in drawing units.
  Aabb2 viewRect;

  // y grows downwards in the image.
  platform::CanvasPoint map(Vec2 p) const;
};

// The sizes clamped into [256, 4096], the region grown by max(10, a tenth of its width or
// height) and fitted with at least 32 pixels free on each side of the tighter axis. Nothing
// for a region that is not valid or has no finite positive width and height.
std::optional<ReviewSnapshotView> reviewSnapshotView(const Aabb2& region, std::uint32_t width,
                                                     std::uint32_t height);

// What snapshots ask of the scene renderer: everything drawn, patterns up to 32768 segments,
// wipeouts in the snapshot background.
render::SceneRenderOptions reviewSnapshotOptions();

// Lines, even-odd polygons, dots and texts of the scene renderer drawn onto the canvas, mapped by
// the view; raster images arrive as polygons. The back end keeps references to all three.
render::CallbackRenderBackend reviewSnapshotBackend(UiRenderer& renderer,
                                                    platform::ImageCanvas& canvas,
                                                    const ReviewSnapshotView& view);
// The frame the view asks the scene renderer for.
render::FrameInfo reviewSnapshotFrame(const ReviewSnapshotView& view);

// Clears the canvas to the background and draws the document through the shared renderer with
// lines, even-odd polygons, dots and texts mapped by the view. Raster images arrive as polygons.
render::SceneRenderStats drawReviewSnapshot(UiRenderer& renderer, platform::ImageCanvas& canvas,
                                            const Document& document,
                                            const ReviewSnapshotView& view);

}  // namespace ui
}  // namespace kv
