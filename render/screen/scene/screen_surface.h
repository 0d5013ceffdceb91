// What the screen painters draw on: lines, dots, filled and stroked paths, rectangles, image
// fills and path clips, handed to the window's canvas or, in the tests, to a recorder.
#pragma once

#include <span>

#include "platform/gfx/canvas.h"

namespace kv::ui {

class ScreenSurface {
 public:
  virtual ~ScreenSurface() = default;

  // Lines up to 3 pixels wide go into the canvas's thin-line batch; wider ones are stroked.
  virtual void drawLine(platform::CanvasPoint from, platform::CanvasPoint to,
                        const platform::SolidBrush& brush, float width) = 0;
  // Many opaque lines in order, each as drawLine with a brush of its colour would draw it.
  virtual void drawLines(std::span<const platform::CanvasLine> lines) = 0;
  virtual void fillEllipse(const platform::CanvasEllipse& ellipse,
                           const platform::SolidBrush& brush) = 0;
  virtual void fillPath(const platform::VectorPath& path, platform::CanvasColor color,
                        platform::FillRule rule) = 0;
  virtual void strokePath(const platform::VectorPath& path, platform::CanvasColor color,
                          float width) = 0;
  virtual void fillRect(const platform::CanvasRect& rect, const platform::SolidBrush& brush) = 0;
  // The inside of the path (rule) painted with the bitmap mapped by placement, its edge pixels
  // repeating outward, at the opacity.
  virtual void fillPathWithBitmap(const platform::VectorPath& path, platform::FillRule rule,
                                  const platform::CanvasBitmap& bitmap,
                                  const platform::CanvasTransform& placement, double opacity) = 0;
  virtual void pushClip(const platform::VectorPath& path, platform::FillRule rule) = 0;
  virtual void popClip() = 0;
};

class CanvasScreenSurface final : public ScreenSurface {
 public:
  explicit CanvasScreenSurface(platform::Canvas& canvas) : canvas_(canvas) {}

  void drawLine(platform::CanvasPoint from, platform::CanvasPoint to,
                const platform::SolidBrush& brush, float width) override {
    canvas_.drawLine(from, to, brush, width);
  }
  void drawLines(std::span<const platform::CanvasLine> lines) override { canvas_.drawLines(lines); }
  void fillEllipse(const platform::CanvasEllipse& ellipse,
                   const platform::SolidBrush& brush) override {
    canvas_.fillEllipse(ellipse, brush);
  }
  void fillPath(const platform::VectorPath& path, platform::CanvasColor color,
                platform::FillRule rule) override {
    canvas_.fillPath(path, color, rule);
  }
  void strokePath(const platform::VectorPath& path, platform::CanvasColor color,
                  float width) override {
    canvas_.strokePath(path, width, color);
  }
  void fillRect(const platform::CanvasRect& rect, const platform::SolidBrush& brush) override {
    canvas_.fillRect(rect, brush);
  }
  void fillPathWithBitmap(const platform::VectorPath& path, platform::FillRule rule,
                          const platform::CanvasBitmap& bitmap,
                          const platform::CanvasTransform& placement, double opacity) override {
    canvas_.fillPathWithBitmap(path, rule, bitmap, placement, opacity);
  }
  void pushClip(const platform::VectorPath& path, platform::FillRule rule) override {
    canvas_.pushPathClip(path, rule);
  }
  void popClip() override { canvas_.popClip(); }

 private:
  platform::Canvas& canvas_;
};

}  // namespace kv::ui
