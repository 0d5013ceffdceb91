/*
 * Draws shapes, lines, gradients, bitmaps and clips through a cairo context. Thin opaque lines
 * with butt caps, under a uniform scale and rectangular clips, wait in a batch instead; other
 * drawing and clip changes flush it first, so the painting order holds. clips_ and knownTransform_
 * mirror what cairo has, since the batch works in device pixels, and must change together with it.
 * ImageCanvas owns its surface and context and makes the batch; a canvas without one strokes each
 * line through cairo. Code that reads pixels must flush the queue first and cairo second.
 */
#include "platform/gfx/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/fs/exclusive_file.h"
#include "platform/gfx/internal/thin_line_batch.h"

namespace kv::platform {
namespace {

// A colour channel as the drawing library stores it in an 8-bit pixel: through 16 bits.
std::uint32_t channelByte(double value) {
  const double clamped = std::clamp(value, 0.0, 1.0);
  // Adding 0.5 rounds to the nearest 16-bit value and the shift keeps the high byte: 0.5 gives
  // 32768, then 128. A byte b passed as b / 255 becomes b * 257, whose high byte is b again.
  return static_cast<std::uint32_t>(clamped * 65535.0 + 0.5) >> 8;
}

// Whether the thin-line batch takes a line of this width in device pixels: positive and no
// wider than it draws exactly.
bool batchDrawsWidth(double deviceWidth) {
  return deviceWidth > 0.0 && deviceWidth <= internal::kMaxBatchedLineWidth;
}

// Cairo's PNG writer calls this for each chunk, with closure pointing at the descriptor; an error
// status ends the writing and makes writePng return false.
cairo_status_t writeToDescriptor(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<const int*>(closure);
  return writeAll(fd, data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void addStops(cairo_pattern_t* gradient, std::span<const GradientStop> stops) {
  for (const GradientStop& stop : stops) {
    cairo_pattern_add_color_stop_rgba(gradient, stop.position, stop.color.red, stop.color.green,
                                      stop.color.blue, stop.color.alpha);
  }
  cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
}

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

// Cairo keeps these settings after a stroke, so each stroking method sets all of them anew. The
// width is in user units and scales with the current transform.
void applyStrokeStyle(cairo_t* context, double width, const StrokeStyle& style) {
  cairo_set_line_width(context, width);
  switch (style.cap) {
    case LineCap::Butt:
      cairo_set_line_cap(context, CAIRO_LINE_CAP_BUTT);
      break;
    case LineCap::Round:
      cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
      break;
    case LineCap::Square:
      cairo_set_line_cap(context, CAIRO_LINE_CAP_SQUARE);
      break;
  }
  switch (style.join) {
    case LineJoin::Miter:
      cairo_set_line_join(context, CAIRO_LINE_JOIN_MITER);
      break;
    case LineJoin::Round:
      cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
      break;
    case LineJoin::Bevel:
      cairo_set_line_join(context, CAIRO_LINE_JOIN_BEVEL);
      break;
  }
  cairo_set_miter_limit(context, style.miterLimit);
}

void addRoundedRect(cairo_t* context, const CanvasRoundedRect& shape) {
  const CanvasRect& r = shape.rect;
  // Radii stop at half the side, where two corners meet: a 10 by 4 rectangle with radii 3 and 3 is
  // drawn with 3 and 2.
  const double rx = std::clamp<double>(shape.radiusX, 0.0, r.width() / 2.0);
  const double ry = std::clamp<double>(shape.radiusY, 0.0, r.height() / 2.0);
  cairo_new_path(context);
  // Written as negations so that NaN lands here too. A zero radius must not reach cairo_scale
  // below, since a scale of zero puts the context in error.
  if (!(rx > 0.0) || !(ry > 0.0)) {
    cairo_rectangle(context, r.left, r.top, r.width(), r.height());
    return;
  }
  // Corners as quarter ellipses, drawn as arcs of the unit circle under a scale.
  const double corners[4][3] = {{r.right - rx, r.top + ry, -std::numbers::pi / 2},
                                {r.right - rx, r.bottom - ry, 0.0},
                                {r.left + rx, r.bottom - ry, std::numbers::pi / 2},
                                {r.left + rx, r.top + ry, std::numbers::pi}};
  // The corners run clockwise from the top right, and cairo_arc joins each to the point before it
  // with a straight line, which gives the sides. Restoring brings back the matrix but leaves the
  // path, so a later stroke keeps an even width.
  for (const auto& corner : corners) {
    cairo_save(context);
    cairo_translate(context, corner[0], corner[1]);
    cairo_scale(context, rx, ry);
    cairo_arc(context, 0.0, 0.0, 1.0, corner[2], corner[2] + std::numbers::pi / 2);
    cairo_restore(context);
  }
  cairo_close_path(context);
}

void addEllipse(cairo_t* context, const CanvasEllipse& ellipse) {
  cairo_new_path(context);
  // The path stays empty, so the fill or stroke that follows draws nothing.
  if (!(ellipse.radiusX > 0.0f) || !(ellipse.radiusY > 0.0f)) return;
  cairo_save(context);
  cairo_translate(context, ellipse.center.x, ellipse.center.y);
  cairo_scale(context, ellipse.radiusX, ellipse.radiusY);
  cairo_arc(context, 0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi);
  cairo_restore(context);
}

}  // namespace

SolidBrush::~SolidBrush() {
  if (pattern_) cairo_pattern_destroy(pattern_);
}

void SolidBrush::setColor(CanvasColor color) {
  color_ = color;
  // pattern() builds the pattern from the colour on first use, so a new colour has to drop it.
  if (pattern_) cairo_pattern_destroy(pattern_);
  pattern_ = nullptr;
}

cairo_pattern_t* SolidBrush::pattern() const {
  // The brush owns this reference. cairo_set_source takes its own, so the brush may go or change
  // colour while a context still has the pattern.
  if (!pattern_)
    pattern_ = cairo_pattern_create_rgba(color_.red, color_.green, color_.blue, color_.alpha);
  return pattern_;
}

std::unique_ptr<CanvasBitmap> CanvasBitmap::fromPremultipliedBgra(std::span<const std::byte> pixels,
                                                                  int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // Dividing avoids a product of height and rowBytes that could overflow. For 2 by 2 pixels
  // rowBytes is 8: 16 bytes pass, 15 fail on the quotient and 17 on the remainder.
  if (pixels.size() / rowBytes != static_cast<std::size_t>(height) || pixels.size() % rowBytes != 0)
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo's ARGB32 is premultiplied and native-endian: on this little-endian machine the bytes
  // are B, G, R, A, exactly the preview's order; only the row stride may differ.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y)
    std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                pixels.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  cairo_surface_mark_dirty(surface);
  return std::unique_ptr<CanvasBitmap>(new CanvasBitmap(surface, width, height));
}

CanvasBitmap::~CanvasBitmap() {
  cairo_surface_destroy(surface_);
}

// The context is only borrowed here: this class's destructor does not destroy it, and ImageCanvas
// does so for its own.
Canvas::Canvas(cairo_t* context) : context_(context) {}

Canvas::~Canvas() = default;

// Runs before other drawing and clip changes; otherwise a line drawn earlier would come out on top
// of a later shape.
void Canvas::flushLines() const {
  if (lineBatch_ && lineBatch_->pending()) lineBatch_->flush();
}

// Cairo keeps the first error and ignores later drawing, so one check after a series of calls is
// enough.
bool Canvas::inError() const {
  return cairo_status(context_) != CAIRO_STATUS_SUCCESS;
}

CanvasTransform Canvas::transform() const {
  cairo_matrix_t m;
  cairo_get_matrix(context_, &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void Canvas::setTransform(const CanvasTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.xx, t.yx, t.xy, t.yy, t.x0, t.y0);
  cairo_set_matrix(context_, &m);
  // Kept so that batchTakesLines need not ask cairo for every line. Queued lines need no flush
  // here, since the mapping in force went to the batch with them.
  knownTransform_ = t;
  transformKnown_ = true;
}

void Canvas::clear(CanvasColor color) {
  flushLines();
  cairo_save(context_);
  // SOURCE replaces the pixels rather than blending, so a transparent colour really clears. A clip
  // still limits it, and the restore brings the operator back.
  cairo_set_operator(context_, CAIRO_OPERATOR_SOURCE);
  setSourceColor(context_, color);
  cairo_paint(context_);
  cairo_restore(context_);
}

void Canvas::fillPath(const VectorPath& path, CanvasColor color, FillRule rule) {
  flushLines();
  addPath(context_, path);
  cairo_set_fill_rule(
      context_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  setSourceColor(context_, color);
  cairo_fill(context_);
}

void Canvas::strokePath(const VectorPath& path, double width, CanvasColor color,
                        const StrokeStyle& style) {
  flushLines();
  addPath(context_, path);
  applyStrokeStyle(context_, width, style);
  setSourceColor(context_, color);
  cairo_stroke(context_);
}

void Canvas::fillRect(const CanvasRect& rect, const SolidBrush& brush) {
  flushLines();
  cairo_new_path(context_);
  // No fill rule is set: a lone rectangle fills the same under either one.
  cairo_rectangle(context_, rect.left, rect.top, rect.width(), rect.height());
  cairo_set_source(context_, brush.pattern());
  cairo_fill(context_);
}

void Canvas::fillRoundedRect(const CanvasRoundedRect& rect, const SolidBrush& brush) {
  flushLines();
  addRoundedRect(context_, rect);
  cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
  cairo_set_source(context_, brush.pattern());
  cairo_fill(context_);
}

void Canvas::strokeRoundedRect(const CanvasRoundedRect& rect, const SolidBrush& brush,
                               double width) {
  flushLines();
  addRoundedRect(context_, rect);
  applyStrokeStyle(context_, width, {});
  cairo_set_source(context_, brush.pattern());
  cairo_stroke(context_);
}

void Canvas::fillEllipse(const CanvasEllipse& ellipse, const SolidBrush& brush) {
  flushLines();
  addEllipse(context_, ellipse);
  cairo_set_fill_rule(context_, CAIRO_FILL_RULE_WINDING);
  cairo_set_source(context_, brush.pattern());
  cairo_fill(context_);
}

void Canvas::strokeEllipse(const CanvasEllipse& ellipse, const SolidBrush& brush, double width,
                           const StrokeStyle& style) {
  flushLines();
  addEllipse(context_, ellipse);
  applyStrokeStyle(context_, width, style);
  cairo_set_source(context_, brush.pattern());
  cairo_stroke(context_);
}

// Tells whether lines can be queued under the present transform and clips, and with what scale and
// device clip; on false the two outputs are not to be used. When there is a batch it also
// refreshes knownTransform_, which batchLine and drawLines rely on.
bool Canvas::batchTakesLines(double* scale, internal::DeviceClip* clip) {
  if (!lineBatch_) return false;
  if (!transformKnown_) {
    knownTransform_ = transform();
    transformKnown_ = true;
  }
  const CanvasTransform& m = knownTransform_;
  // The batch draws a stroke of one width in device pixels: a uniform scale and a move only.
  if (m.xy != 0.0 || m.yx != 0.0 || m.xx != m.yy || !(m.xx > 0.0)) return false;
  *clip = {-INFINITY, -INFINITY, INFINITY, INFINITY};
  if (!clips_.empty()) {
    // The innermost rectangular record is already cut down to the outer ones, so it alone is
    // enough.
    const ClipRecord& inner = clips_.back();
    if (!inner.rectangular) return false;
    *clip = {inner.left, inner.top, inner.right, inner.bottom};
  }
  *scale = m.xx;
  return true;
}

// Needs batchTakesLines to have returned true just before. With scale 2 and offset (10, 0) the
// point (3, 4) goes in as (16, 8), and a width of 0.5 as 1 pixel.
bool Canvas::batchLine(CanvasPoint from, CanvasPoint to, double width, std::uint32_t rgb,
                       double scale, const internal::DeviceClip& clip) {
  const double deviceWidth = width * scale;
  if (!batchDrawsWidth(deviceWidth)) return false;
  const CanvasTransform& m = knownTransform_;
  lineBatch_->add(m.xx * from.x + m.x0, m.yy * from.y + m.y0, m.xx * to.x + m.x0,
                  m.yy * to.y + m.y0, deviceWidth, rgb, clip);
  return true;
}

bool Canvas::queueLine(CanvasPoint from, CanvasPoint to, const SolidBrush& brush, double width,
                       const StrokeStyle& style) {
  const CanvasColor color = brush.color();
  // The batch is given a plain red, green and blue value, with no alpha and no cap style, so other
  // lines go to cairo.
  if (style.cap != LineCap::Butt || color.alpha != 1.0) return false;
  double scale = 1.0;
  internal::DeviceClip clip;
  if (!batchTakesLines(&scale, &clip)) return false;
  const std::uint32_t rgb =
      channelByte(color.red) << 16 | channelByte(color.green) << 8 | channelByte(color.blue);
  return batchLine(from, to, width, rgb, scale, clip);
}

void Canvas::drawLines(std::span<const CanvasLine> lines) {
  if (lines.empty()) return;
  double scale = 1.0;
  internal::DeviceClip clip;
  const bool batched = batchTakesLines(&scale, &clip);
  // Copied after batchTakesLines, which brings it up to date; it is used only when batched is
  // true.
  const CanvasTransform m = knownTransform_;
  while (!lines.empty()) {
    // A run of lines the batch takes goes to it at once; a line it does not is stroked in its
    // place.
    std::size_t run = 0;
    // Scale and clip hold for the whole call, so the width alone decides. Thin, thin, thick, thin
    // gives a run of two, one drawLine and a run of one; drawLine flushes before it strokes, so
    // overlapping lines keep their order.
    while (batched && run < lines.size() && batchDrawsWidth(lines[run].width * scale))
      ++run;
    if (run > 0) {
      lineBatch_->addMapped(lines.first(run), m.xx, m.yy, m.x0, m.y0, clip);
      lines = lines.subspan(run);
      continue;
    }
    const CanvasLine& line = lines.front();
    const SolidBrush brush({((line.rgb >> 16) & 0xFF) / 255.0, ((line.rgb >> 8) & 0xFF) / 255.0,
                            (line.rgb & 0xFF) / 255.0, 1.0});
    drawLine(line.from, line.to, brush, line.width);
    lines = lines.subspan(1);
  }
}

void Canvas::drawLine(CanvasPoint from, CanvasPoint to, const SolidBrush& brush, double width,
                      const StrokeStyle& style) {
  if (queueLine(from, to, brush, width, style)) return;
  flushLines();
  cairo_new_path(context_);
  cairo_move_to(context_, from.x, from.y);
  cairo_line_to(context_, to.x, to.y);
  applyStrokeStyle(context_, width, style);
  cairo_set_source(context_, brush.pattern());
  cairo_stroke(context_);
}

void Canvas::fillLinearGradient(const CanvasRect& rect, CanvasPoint start, CanvasPoint end,
                                std::span<const GradientStop> stops) {
  flushLines();
  cairo_pattern_t* gradient = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  addStops(gradient, stops);
  cairo_new_path(context_);
  cairo_rectangle(context_, rect.left, rect.top, rect.width(), rect.height());
  cairo_set_source(context_, gradient);
  cairo_fill(context_);
  // Gives up this method's reference; the context holds its own while the gradient is its source.
  cairo_pattern_destroy(gradient);
}

void Canvas::strokePathWithGradient(const VectorPath& path, double width, CanvasPoint start,
                                    CanvasPoint end, std::span<const GradientStop> stops) {
  flushLines();
  cairo_pattern_t* gradient = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  addStops(gradient, stops);
  addPath(context_, path);
  applyStrokeStyle(context_, width, {});
  cairo_set_source(context_, gradient);
  cairo_stroke(context_);
  cairo_pattern_destroy(gradient);
}

void Canvas::drawBitmap(const CanvasBitmap& bitmap, const CanvasRect& destination, double opacity) {
  // A destination without width or height would give a zero scale below and put the context in
  // error.
  if (destination.isEmpty()) return;
  flushLines();
  cairo_save(context_);
  cairo_new_path(context_);
  cairo_rectangle(context_, destination.left, destination.top, destination.width(),
                  destination.height());
  // PAD below repeats the edge pixels without end and painting fills the whole clip, so the clip
  // is what confines the picture. It is made before the scale, while coordinates are still those
  // of the destination.
  cairo_clip(context_);
  cairo_translate(context_, destination.left, destination.top);
  cairo_scale(context_, destination.width() / bitmap.width(),
              destination.height() / bitmap.height());
  cairo_set_source_surface(context_, bitmap.surface(), 0.0, 0.0);
  cairo_pattern_t* source = cairo_get_source(context_);
  cairo_pattern_set_filter(source, CAIRO_FILTER_BILINEAR);
  // PAD keeps the bilinear filter from mixing in transparent pixels at the border.
  cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(context_, opacity);
  cairo_restore(context_);
}

void Canvas::drawBitmapTransformed(const CanvasBitmap& bitmap, const CanvasTransform& placement,
                                   double opacity) {
  flushLines();
  cairo_matrix_t m;
  cairo_matrix_init(&m, placement.xx, placement.yx, placement.xy, placement.yy, placement.x0,
                    placement.y0);
  cairo_save(context_);
  // placement maps bitmap pixels to canvas units, and the earlier transform applies after it. The
  // clip below is then the bitmap's own rectangle, turned and sheared with it.
  cairo_transform(context_, &m);
  cairo_new_path(context_);
  cairo_rectangle(context_, 0.0, 0.0, bitmap.width(), bitmap.height());
  cairo_clip(context_);
  cairo_set_source_surface(context_, bitmap.surface(), 0.0, 0.0);
  cairo_pattern_t* source = cairo_get_source(context_);
  cairo_pattern_set_filter(source, CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(context_, opacity);
  cairo_restore(context_);
}

void Canvas::fillPathWithBitmap(const VectorPath& path, FillRule rule, const CanvasBitmap& bitmap,
                                const CanvasTransform& placement, double opacity) {
  flushLines();
  cairo_save(context_);
  addPath(context_, path);
  cairo_set_fill_rule(
      context_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // The path is clipped before placement comes in, so only the bitmap is moved by it. Where the
  // path reaches past the bitmap, PAD fills in with edge pixels.
  cairo_clip(context_);
  cairo_matrix_t m;
  cairo_matrix_init(&m, placement.xx, placement.yx, placement.xy, placement.yy, placement.x0,
                    placement.y0);
  cairo_transform(context_, &m);
  cairo_set_source_surface(context_, bitmap.surface(), 0.0, 0.0);
  cairo_pattern_t* source = cairo_get_source(context_);
  cairo_pattern_set_filter(source, CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(context_, opacity);
  cairo_restore(context_);
}

void Canvas::pushAxisAlignedClip(const CanvasRect& rect, ClipEdges edges) {
  flushLines();
  ClipRecord record;
  cairo_matrix_t m;
  cairo_get_matrix(context_, &m);
  const bool outerRectangular = clips_.empty() || clips_.back().rectangular;
  // The device edges can be worked out only without rotation or shear and when the outer clips are
  // known rectangles too; otherwise the record keeps its defaults.
  if (outerRectangular && m.xy == 0.0 && m.yx == 0.0) {
    double x0 = m.xx * rect.left + m.x0;
    double x1 = m.xx * rect.right + m.x0;
    double y0 = m.yy * rect.top + m.y0;
    double y1 = m.yy * rect.bottom + m.y0;
    // A negative scale mirrors the rectangle and swaps its sides.
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    // Aliased edges keep the pixels whose centres lie inside.
    if (edges == ClipEdges::Aliased) {
      // Edges 15.25 and 30.25 become 15 and 30: pixel 15 has its centre at 15.5, inside, and pixel
      // 30 at 30.5, outside.
      x0 = std::round(x0);
      x1 = std::round(x1);
      y0 = std::round(y0);
      y1 = std::round(y1);
    }
    record = {true, x0, y0, x1, y1};
    if (!clips_.empty()) {
      const ClipRecord& outer = clips_.back();
      record.left = std::max(record.left, outer.left);
      record.top = std::max(record.top, outer.top);
      record.right = std::min(record.right, outer.right);
      record.bottom = std::min(record.bottom, outer.bottom);
    }
  }
  clips_.push_back(record);
  // Stays open until the restore in popClip, so pushes and pops must pair. That restore also takes
  // back the transform and other settings changed in between.
  cairo_save(context_);
  cairo_new_path(context_);
  cairo_rectangle(context_, rect.left, rect.top, rect.width(), rect.height());
  if (edges == ClipEdges::Aliased) {
    // The clip keeps the mode it was made with; later drawing goes back to antialiasing.
    const cairo_antialias_t previous = cairo_get_antialias(context_);
    cairo_set_antialias(context_, CAIRO_ANTIALIAS_NONE);
    cairo_clip(context_);
    cairo_set_antialias(context_, previous);
    return;
  }
  cairo_clip(context_);
}

void Canvas::pushPathClip(const VectorPath& path, FillRule rule) {
  flushLines();
  // A path clip has no four edges to record, but still gets an entry so that clips_ stays level
  // with cairo's saves.
  clips_.push_back({});
  cairo_save(context_);
  addPath(context_, path);
  cairo_set_fill_rule(
      context_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(context_);
}

void Canvas::popClip() {
  flushLines();
  // Restoring the state may bring back an older transform.
  transformKnown_ = false;
  if (!clips_.empty()) clips_.pop_back();
  // Without a matching push this puts the context in error, which its owner sees.
  cairo_restore(context_);
}

ImageCanvas::ImageCanvas(int width, int height)
    : ImageCanvas(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), width, height) {}

// cairo_create takes its own reference to the surface; the one passed in is kept for the
// destructor. A surface in error gets no batch, so lines go to a context that is in error too.
ImageCanvas::ImageCanvas(cairo_surface_t* surface, int width, int height)
    : Canvas(cairo_create(surface)), surface_(surface), width_(width), height_(height) {
  if (cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS)
    lineBatch_ = std::make_unique<internal::ThinLineBatch>(surface_);
}

ImageCanvas::~ImageCanvas() {
  // The batch was built on the surface, so it goes first.
  lineBatch_.reset();
  cairo_destroy(context_);
  cairo_surface_destroy(surface_);
}

std::uint32_t ImageCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return 0;
  flushLines();
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // One native 32-bit word with alpha in the top byte, then red, green and blue, already
  // multiplied by alpha: pure red at half opacity reads as 0x80800000.
  return *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride +
                                                 static_cast<std::ptrdiff_t>(x) * 4);
}

void ImageCanvas::flush() const {
  flushLines();
  cairo_surface_flush(surface_);
}

// Needed after writing through pixelRow, so that cairo drops what it may have cached of the
// surface.
void ImageCanvas::markDirty() {
  cairo_surface_mark_dirty(surface_);
}

// Neither queued lines nor cairo's pending work is flushed here, so flush() comes first when the
// row must show them. An empty span stands for a row outside the image or a failed surface.
std::span<std::uint32_t> ImageCanvas::pixelRow(int y) {
  if (y < 0 || y >= height_ || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return {};
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  return {reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride),
          static_cast<std::size_t>(width_)};
}

bool ImageCanvas::writePng(const std::filesystem::path& path) const {
  flushLines();
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Writes at the descriptor's current position and leaves it open. The address of the parameter
// will do as closure, since cairo is finished with it before returning.
bool ImageCanvas::writePng(int fd) const {
  flushLines();
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png_stream(surface_, writeToDescriptor, &fd) ==
         CAIRO_STATUS_SUCCESS;
}

void ImageCanvas::drawLinesWith(WorkerPool* workers) {
  if (lineBatch_) lineBatch_->setWorkers(workers);
}

// Copies raw pixels to the same place in this image, past any clip, transform or blending.
void ImageCanvas::copyPixelsFrom(const ImageCanvas& source, int x, int y, int width, int height) {
  flushLines();
  source.flushLines();
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(source.surface_) != CAIRO_STATUS_SUCCESS)
    return;
  // The area is cut to both images: x -5 with width 20 copies columns 0 to 14 when both are that
  // wide.
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min({x + width, width_, source.width_});
  const int bottom = std::min({y + height, height_, source.height_});
  if (right <= left || bottom <= top) return;
  // Cairo's pending drawing has to reach both images before their memory is touched, or it could
  // land on top of the copy.
  cairo_surface_flush(source.surface_);
  cairo_surface_flush(surface_);
  const unsigned char* from = cairo_image_surface_get_data(source.surface_);
  unsigned char* to = cairo_image_surface_get_data(surface_);
  const int fromStride = cairo_image_surface_get_stride(source.surface_);
  const int toStride = cairo_image_surface_get_stride(surface_);
  const auto rowBytes = static_cast<std::size_t>(right - left) * 4;
  for (int row = top; row < bottom; ++row) {
    std::memcpy(to + static_cast<std::ptrdiff_t>(row) * toStride + left * 4,
                from + static_cast<std::ptrdiff_t>(row) * fromStride + left * 4, rowBytes);
  }
  cairo_surface_mark_dirty(surface_);
}

}  // namespace kv::platform
