// The drawing surface every painter draws on: a Cairo context behind a small interface of our
// own (transform, filled paths, stroked lines, solid colours), with an image-backed canvas for
// headless drawing and tests.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/gfx/vector_path.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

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

class Canvas {
 public:
  // Draws on a context owned by the caller, which must outlive the canvas.
  explicit Canvas(cairo_t* context) : context_(context) {}
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  virtual ~Canvas() = default;

  CanvasTransform transform() const;
  void setTransform(const CanvasTransform& transform);

  void clear(CanvasColor color);
  // Fills with the non-zero winding rule, as font outlines need.
  void fillPath(const VectorPath& path, CanvasColor color);
  void strokePath(const VectorPath& path, double width, CanvasColor color);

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
