/*
 * Finds the drawing area a canvas shows by mapping its corners back to drawing coordinates.
 */
#include "render/screen/scene_view_mapping.h"

#include <algorithm>

namespace kv::ui {

Aabb2 SceneViewMapping::viewBox(const platform::CanvasRect& canvas) const {
  Aabb2 box = Aabb2::empty();
  for (const platform::CanvasPoint corner : {platform::CanvasPoint{canvas.left, canvas.top},
                                             {canvas.right, canvas.top},
                                             {canvas.left, canvas.bottom},
                                             {canvas.right, canvas.bottom}}) {
    const Vec2 p = toWorld(corner);
    // The box stays the first argument because std::min and std::max return it when the other is
    // NaN.
    box.minX = std::min(box.minX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxX = std::max(box.maxX, p.x);
    box.maxY = std::max(box.maxY, p.y);
  }
  return box;
}

}  // namespace kv::ui
