// The drawing surface every painter draws on: a Cairo context behind a small interface of our
// own (transform, clips, filled and stroked shapes and paths, solid colours and cached solid
// brushes, linear gradients, bitmaps), with an image-backed canvas for headless drawing and
// tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/gfx/canvas_shapes.h"
#include "platform/gfx/vector_path.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace kv::platform {

// Maps (x, y) to (xx * x + xy * y + x0, yx * x + yy * y + y0).
struct CanvasTransform {
  double xx = 1.0, yx = 0.0, xy = 0.0, yy = 1.0, x0 = 0.0, y0 = 0.0;

  // This transform applied after a translation by (dx, dy): the offset moves through the
  // linear part, which stays as it is.
  CanvasTransform translatedBefore(double dx, double dy) const {
    CanvasTransform result = *this;
    result.x0 = xx * dx + xy * dy + x0;
    result.y0 = yx * dx + yy * dy + y0;
    return result;
  }
};

struct CanvasColor {
  double red = 0.0, green = 0.0, blue = 0.0, alpha = 1.0;
};

// A solid colour made once and drawn with many times, as painters cache them per colour.
class SolidBrush {
 public:
  explicit SolidBrush(CanvasColor color);
  ~SolidBrush();
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;

  CanvasColor color() const { return color_; }
  cairo_pattern_t* pattern() const { return pattern_; }

 private:
  CanvasColor color_;
  cairo_pattern_t* pattern_;
};

// Pixels a canvas can draw scaled: 32-bit premultiplied BGRA, as a CAD raster preview holds
// them.
class CanvasBitmap {
 public:
  // Null when the byte count is not width * height * 4 or a side is not positive.
  static std::unique_ptr<CanvasBitmap> fromPremultipliedBgra(std::span<const std::byte> pixels,
                                                             int width, int height);
  ~CanvasBitmap();
  CanvasBitmap(const CanvasBitmap&) = delete;
  CanvasBitmap& operator=(const CanvasBitmap&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_; }

 private:
  CanvasBitmap(cairo_surface_t* surface, int width, int height)
      : surface_(surface), width_(width), height_(height) {}

  cairo_surface_t* surface_;
  int width_;
  int height_;
};

struct GradientStop {
  double position = 0.0;  // 0 at the start point, 1 at the end point
  CanvasColor color;
};

class Canvas {
 public:
  // Draws on a context owned by the caller, which must outlive the canvas.
  explicit Canvas(cairo_t* context) : context_(context) {}
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  virtual ~Canvas() = default;

  // For the platform layer's own text and image code.
  cairo_t* cairoContext() const { return context_; }
  // True once a drawing call failed (an unbalanced clip, a lost surface): the canvas draws
  // nothing more and its owner makes a new one.
  bool inError() const;

  CanvasTransform transform() const;
  void setTransform(const CanvasTransform& transform);

  void clear(CanvasColor color);
  // Fills with the non-zero winding rule unless told otherwise; font outlines need winding.
  void fillPath(const VectorPath& path, CanvasColor color, FillRule rule = FillRule::Winding);
  void strokePath(const VectorPath& path, double width, CanvasColor color,
                  const StrokeStyle& style = {});

  void fillRect(const CanvasRect& rect, const SolidBrush& brush);
  void fillRoundedRect(const CanvasRoundedRect& rect, const SolidBrush& brush);
  void strokeRoundedRect(const CanvasRoundedRect& rect, const SolidBrush& brush, double width);
  void fillEllipse(const CanvasEllipse& ellipse, const SolidBrush& brush);
  void strokeEllipse(const CanvasEllipse& ellipse, const SolidBrush& brush, double width,
                     const StrokeStyle& style = {});
  void drawLine(CanvasPoint from, CanvasPoint to, const SolidBrush& brush, double width,
                const StrokeStyle& style = {});
  // Fills the rectangle with a gradient along start -> end, clamped beyond both ends.
  void fillLinearGradient(const CanvasRect& rect, CanvasPoint start, CanvasPoint end,
                          std::span<const GradientStop> stops);
  // The bitmap stretched into the destination with bilinear filtering; its edge pixels repeat
  // outward instead of fading.
  void drawBitmap(const CanvasBitmap& bitmap, const CanvasRect& destination, double opacity);

  // Clips later drawing to the rectangle until the matching popClip.
  void pushAxisAlignedClip(const CanvasRect& rect);
  void popClip();

 protected:
  cairo_t* context_;
};

// A canvas over its own 32-bit premultiplied ARGB image, initially transparent.
class ImageCanvas : public Canvas {
 public:
  ImageCanvas(int width, int height);
  ~ImageCanvas() override;

  int width() const { return width_; }
  int height() const { return height_; }
  // The pixel as 0xAARRGGBB (premultiplied); 0 outside the image.
  std::uint32_t pixel(int x, int y) const;
  bool writePng(const std::filesystem::path& path) const;

 private:
  ImageCanvas(cairo_surface_t* surface, int width, int height);

  cairo_surface_t* surface_;
  int width_;
  int height_;
};

}  // namespace kv::platform
