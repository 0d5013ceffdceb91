// The drawing surface every painter draws on: a Cairo context behind a small interface of our
// own (transform, rectangle and path clips, filled and stroked shapes and paths, solid colours
// and cached solid brushes, linear gradients, bitmaps), with an image-backed canvas for the
// window, headless drawing and tests, whose thin opaque lines skip the library's stroker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/canvas_shapes.h"
#include "platform/gfx/vector_path.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace kv::platform {

class WorkerPool;

namespace internal {
class ThinLineBatch;
struct DeviceClip;
}  // namespace internal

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
  // This transform applied after inner: inner maps first.
  CanvasTransform after(const CanvasTransform& inner) const {
    return {xx * inner.xx + xy * inner.yx,      yx * inner.xx + yy * inner.yx,
            xx * inner.xy + xy * inner.yy,      yx * inner.xy + yy * inner.yy,
            xx * inner.x0 + xy * inner.y0 + x0, yx * inner.x0 + yy * inner.y0 + y0};
  }
};

struct CanvasColor {
  double red = 0.0, green = 0.0, blue = 0.0, alpha = 1.0;
};

// A solid colour made once and drawn with many times, as painters cache them per colour.
class SolidBrush {
 public:
  explicit SolidBrush(CanvasColor color) : color_(color) {}
  ~SolidBrush();
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;

  CanvasColor color() const { return color_; }
  // For a brush a painter recolours between primitives instead of keeping one per colour.
  void setColor(CanvasColor color);
  // Made on first use: a brush that only draws batched lines never needs one.
  cairo_pattern_t* pattern() const;

 private:
  CanvasColor color_;
  mutable cairo_pattern_t* pattern_ = nullptr;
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

// How the edges of a rectangular clip fall on pixels: antialiased edges cover pixels in part,
// aliased ones keep or drop whole pixels (a grid stays crisp).
enum class ClipEdges : unsigned char { Antialiased, Aliased };

class Canvas {
 public:
  // Draws on a context owned by the caller, which must outlive the canvas.
  explicit Canvas(cairo_t* context);
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  virtual ~Canvas();

  // For the platform layer's own text and image code; queued lines are drawn first.
  cairo_t* cairoContext() {
    flushLines();
    transformKnown_ = false;
    return context_;
  }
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
  // The lines in order, each as drawLine draws it with a brush of its colour and butt caps; the
  // transform and clip are looked at once for all.
  void drawLines(std::span<const CanvasLine> lines);
  // Fills the rectangle with a gradient along start -> end, clamped beyond both ends.
  void fillLinearGradient(const CanvasRect& rect, CanvasPoint start, CanvasPoint end,
                          std::span<const GradientStop> stops);
  // The path stroked with a gradient along start -> end, clamped beyond both ends.
  void strokePathWithGradient(const VectorPath& path, double width, CanvasPoint start,
                              CanvasPoint end, std::span<const GradientStop> stops);
  // The bitmap stretched into the destination with bilinear filtering; its edge pixels repeat
  // outward instead of fading.
  void drawBitmap(const CanvasBitmap& bitmap, const CanvasRect& destination, double opacity);
  // The bitmap's pixel rectangle (0, 0, width, height) mapped by placement and then by the
  // current transform, filtered bilinearly, its edge pixels repeating outward.
  void drawBitmapTransformed(const CanvasBitmap& bitmap, const CanvasTransform& placement,
                             double opacity);

  // The inside of the path (rule) painted with the bitmap mapped by placement and then by the
  // current transform, filtered bilinearly, its edge pixels repeating outward over the whole
  // path.
  void fillPathWithBitmap(const VectorPath& path, FillRule rule, const CanvasBitmap& bitmap,
                          const CanvasTransform& placement, double opacity);

  // Clips later drawing to the rectangle (or, below, to the inside of the path) until the
  // matching popClip; clips nest, each inside the ones before it.
  void pushAxisAlignedClip(const CanvasRect& rect, ClipEdges edges = ClipEdges::Antialiased);
  void pushPathClip(const VectorPath& path, FillRule rule = FillRule::Winding);
  void popClip();

 protected:
  // The clips in force, outermost first, as the line batch needs to know them.
  struct ClipRecord {
    // Only rectangles pushed under a scale-and-translate transform are known in device pixels.
    bool rectangular = false;
    // Device pixels, already cut by the clips outside it.
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  };

  // Lines queued by drawLine are drawn before anything else touches the pixels; drawing them
  // changes no picture the canvas promises, so reads may do it too.
  void flushLines() const;
  // Queues the line when the batch can draw it exactly as a stroke would; false otherwise.
  bool queueLine(CanvasPoint from, CanvasPoint to, const SolidBrush& brush, double width,
                 const StrokeStyle& style);
  // Whether the batch may take butt-capped opaque lines now: true with the device clip they
  // share and the current transform's scale, which the caller applies.
  bool batchTakesLines(double* scale, internal::DeviceClip* clip);
  // Adds the line to the batch (at the scale and clip batchTakesLines gave) when its width in
  // device pixels is positive and no wider than the batch draws exactly; false otherwise.
  bool batchLine(CanvasPoint from, CanvasPoint to, double width, std::uint32_t rgb, double scale,
                 const internal::DeviceClip& clip);

  cairo_t* context_;
  // The context's transform as last set or read, while no one else may have changed it.
  CanvasTransform knownTransform_;
  bool transformKnown_ = false;
  // Image canvases draw thin lines themselves; null elsewhere.
  std::unique_ptr<internal::ThinLineBatch> lineBatch_;
  std::vector<ClipRecord> clips_;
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
  // The PNG stream written to an open descriptor; false when encoding or a write fails.
  bool writePng(int fd) const;
  // Draws queued lines and hands every pending change to the pixels; a frame ends with this
  // before its pixels are shown or written by anything but the canvas.
  void flush() const;
  // Tells the canvas its pixels were written behind its back.
  void markDirty();
  // The premultiplied 0xAARRGGBB pixels of row y for code that writes them itself, between a
  // flush() and a markDirty(); empty outside the image.
  std::span<std::uint32_t> pixelRow(int y);
  // For the window toolkit layer, which shows the image; queued lines are drawn first.
  cairo_surface_t* cairoSurface() {
    flushLines();
    return surface_;
  }
  // Copies the rectangle of pixels (clamped to both images) from a canvas of the same size.
  void copyPixelsFrom(const ImageCanvas& source, int x, int y, int width, int height);
  // Large batches of thin lines are drawn in bands on the pool's workers as well; the picture is
  // the same with or without them. Null draws alone; the pool must outlive the canvas.
  void drawLinesWith(WorkerPool* workers);

 private:
  ImageCanvas(cairo_surface_t* surface, int width, int height);

  cairo_surface_t* surface_;
  int width_;
  int height_;
};

}  // namespace kv::platform
