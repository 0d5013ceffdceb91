// Scopes that give a canvas back the state they found however the scope ends, an exception
// included: a pushed clip is popped, a changed transform put back.
#pragma once

#include "platform/gfx/canvas.h"

namespace kv::platform {

class ScopedClip {
 public:
  ScopedClip(Canvas& canvas, const CanvasRect& rect, ClipEdges edges = ClipEdges::Antialiased)
      : canvas_(canvas) {
    canvas_.pushAxisAlignedClip(rect, edges);
  }
  ScopedClip(Canvas& canvas, const VectorPath& path, FillRule rule) : canvas_(canvas) {
    canvas_.pushPathClip(path, rule);
  }
  ~ScopedClip() { canvas_.popClip(); }
  ScopedClip(const ScopedClip&) = delete;
  ScopedClip& operator=(const ScopedClip&) = delete;

 private:
  Canvas& canvas_;
};

class ScopedTransform {
 public:
  explicit ScopedTransform(Canvas& canvas) : canvas_(canvas), saved_(canvas.transform()) {}
  ~ScopedTransform() { canvas_.setTransform(saved_); }
  ScopedTransform(const ScopedTransform&) = delete;
  ScopedTransform& operator=(const ScopedTransform&) = delete;

 private:
  Canvas& canvas_;
  CanvasTransform saved_;
};

}  // namespace kv::platform
