#include "platform/gfx/canvas.h"

#include <cairo.h>

namespace kv::platform {
namespace {

void setSourceColor(cairo_t* context, CanvasColor color) {
  cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
}

void addPath(cairo_t* context, const VectorPath& path) {
  cairo_new_path(context);
  for (const PathElement& element : path.elements()) {
    switch (element.verb) {
      case PathVerb::MoveTo:
        cairo_move_to(context, element.x1, element.y1);
        break;
      case PathVerb::LineTo:
        cairo_line_to(context, element.x1, element.y1);
        break;
      case PathVerb::CubicTo:
        cairo_curve_to(context, element.x1, element.y1, element.x2, element.y2, element.x3,
                       element.y3);
        break;
      case PathVerb::Close:
        cairo_close_path(context);
        break;
    }
  }
}

}  // namespace

CanvasTransform Canvas::transform() const {
  cairo_matrix_t m;
  cairo_get_matrix(context_, &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void Canvas::setTransform(const CanvasTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.xx, t.yx, t.xy, t.yy, t.x0, t.y0);
  cairo_set_matrix(context_, &m);
}

void Canvas::clear(CanvasColor color) {
  cairo_save(context_);
  cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
  setSourceColor(context_, color);
  cairo_paint(context_);
  cairo_restore(context_);
}

void Canvas::fillPath(const VectorPath& path, CanvasColor color) {
  addPath(context_, path);
  cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
  setSourceColor(context_, color);
  cairo_fill(context_);
}

void Canvas::strokePath(const VectorPath& path, double width, CanvasColor color) {
  addPath(context_, path);
  cairo_set_line_width(context_, width);
  setSourceColor(context_, color);
  cairo_stroke(context_);
}

ImageCanvas::ImageCanvas(int width, int height)
    : ImageCanvas(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), width, height) {}

ImageCanvas::ImageCanvas(cairo_surface_t* surface, int width, int height)
    : Canvas(cairo_create(surface)), surface_(surface), width_(width), height_(height) {}

ImageCanvas::~ImageCanvas() {
  cairo_destroy(context_);
  cairo_surface_destroy(surface_);
}

std::uint32_t ImageCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return 0;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  return *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride +
                                                 static_cast<std::ptrdiff_t>(x) * 4);
}

bool ImageCanvas::writePng(const std::filesystem::path& path) const {
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace kv::platform
