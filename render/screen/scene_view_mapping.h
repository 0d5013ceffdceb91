// The view mapping of one scene frame: drawing points to the canvas and back, and the drawing
// box the canvas shows.
#pragma once

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

// Screen y grows downwards, drawing y upwards; the view's centre sits at the canvas centre.
class SceneViewMapping {
 public:
  SceneViewMapping(const platform::CanvasRect& canvas, Vec2 centre, double scale)
      : cx_((canvas.left + canvas.right) / 2.0f),
        cy_((canvas.top + canvas.bottom) / 2.0f),
        canvasHeight_(canvas.height()),
        centre_(centre),
        scale_(scale) {}

  // The offset from the centre is scaled in double precision and rounded to float before the
  // float canvas centre is added, so every painter places a point on the same pixel.
  platform::CanvasPoint toScreen(Vec2 p) const {
    return {cx_ + static_cast<float>((p.x - centre_.x) * scale_),
            cy_ - static_cast<float>((p.y - centre_.y) * scale_)};
  }
  Vec2 toWorld(platform::CanvasPoint s) const {
    return {(s.x - cx_) / scale_ + centre_.x, centre_.y - (s.y - cy_) / scale_};
  }
  // The drawing box of the four canvas corners; empty when the mapping yields no number.
  Aabb2 viewBox(const platform::CanvasRect& canvas) const;

  float centreX() const { return cx_; }
  float centreY() const { return cy_; }
  Vec2 centre() const { return centre_; }
  double scale() const { return scale_; }
  // How many drawing units the canvas shows from its top to its bottom; what the sizes relative
  // to the view (a point's figure) are taken of.
  double viewHeight() const { return canvasHeight_ / scale_; }

 private:
  float cx_;
  float cy_;
  double canvasHeight_;
  Vec2 centre_;
  double scale_;
};

}  // namespace kv::ui
