/*
 * Draws one page's device-pixel commands on a Cairo canvas. The constructor sets a transform from
 * pixels to points, so the drawing methods pass pixel values on unscaled. Line segments gather in
 * the Cairo context's current path until strokePendingLines inks them, so whatever else draws or
 * clips must call it first. Text is laid out by Pango, but only after faceAvailable confirms that
 * the asked family, not a fallback, gets loaded.
 */
#include "platform/print/cairo_printer_device.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "platform/gfx/canvas.h"
#include "platform/text/private_font_collection.h"

namespace kv::platform {
namespace {

// Cairo keeps coordinates in 24.8 fixed point; a glyph origin beyond this many pixels from the
// page would wrap around onto it. Pages are at most some 30,000 pixels across.
constexpr double kMaxDrawnTextOrigin = 1 << 22;

// Unpacks 0xRRGGBB and ignores the top byte: 0xFF8000 gives red 1.0, green about 0.502 and blue
// 0.0, fully opaque.
CanvasColor canvasColour(std::uint32_t colour) {
  return {((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
          1.0};
}

// Compares without regard to ASCII case. The lengths must match first, or a family that merely
// begins with the asked name would pass.
bool sameFamily(const char* loaded, std::string_view asked) {
  return loaded && asked.size() == std::char_traits<char>::length(loaded) &&
         ::strncasecmp(loaded, std::string(asked).c_str(), asked.size()) == 0;
}

// The family Pango really loads for the description; empty when it loads none.
std::string loadedFamily(PangoContext* context, const PangoFontDescription* description) {
  // Pango may answer with a fallback font when the family is missing, so the caller has to compare
  // the returned name with the one it asked for.
  PangoFont* font = pango_context_load_font(context, description);
  if (!font) return {};
  PangoFontDescription* loaded = pango_font_describe(font);
  const char* family = pango_font_description_get_family(loaded);
  // Copied now because the description owns the string and is freed next.
  std::string name = family ? family : "";
  pango_font_description_free(loaded);
  g_object_unref(font);
  return name;
}

}  // namespace

CairoPrinterDevice::CairoPrinterDevice(Canvas& canvas, const PrivateFontCollection* fonts,
                                       const DeviceGeometry& geometry)
    : canvas_(canvas), pango_(fonts ? fonts->createContext() : nullptr) {
  // Points per device pixel: at 600 dpi this is 0.12, so a printable offset of 100 pixels moves
  // the origin by 12 points.
  const double sx = 72.0 / geometry.dpiX;
  const double sy = 72.0 / geometry.dpiY;
  canvas_.setTransform(
      {sx, 0.0, 0.0, sy, geometry.printableOffsetX * sx, geometry.printableOffsetY * sy});
}

CairoPrinterDevice::~CairoPrinterDevice() {
  // The last batch of lines would otherwise be lost; the canvas must therefore outlive this
  // device.
  strokePendingLines();
  if (pango_) g_object_unref(pango_);
}

void CairoPrinterDevice::strokePendingLines() {
  if (!linesPending_) return;
  linesPending_ = false;
  cairo_t* context = canvas_.cairoContext();
  const CanvasColor colour = canvasColour(pendingColour_);
  cairo_set_source_rgb(context, colour.red, colour.green, colour.blue);
  // The width is in device pixels, like the coordinates, and the canvas transform scales it.
  cairo_set_line_width(context, pendingPen_);
  cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
  // Stroking also empties the current path, so the next batch starts clean.
  cairo_stroke(context);
}

bool CairoPrinterDevice::faceAvailable(std::string_view face) {
  // The cache compares names exactly, so two spellings that differ in case get an entry each.
  for (const auto& [name, available] : faces_)
    if (name == face) return available;
  PangoFontDescription* description = pango_font_description_new();
  const std::string name(face);
  pango_font_description_set_family(description, name.c_str());
  pango_font_description_set_absolute_size(description, 12.0 * PANGO_SCALE);
  const bool available = sameFamily(loadedFamily(pango_, description).c_str(), face);
  pango_font_description_free(description);
  faces_.emplace_back(name, available);
  return available;
}

void CairoPrinterDevice::intersectClip(const DeviceRect& rect) {
  // Lines already queued belong under the old clip and must be inked before it narrows.
  strokePendingLines();
  canvas_.pushAxisAlignedClip({static_cast<float>(rect.left), static_cast<float>(rect.top),
                               static_cast<float>(rect.right), static_cast<float>(rect.bottom)},
                              ClipEdges::Aliased);
}

void CairoPrinterDevice::drawLine(DevicePoint a, DevicePoint b, std::int32_t penWidth,
                                  std::uint32_t colour) {
  // Three lines with pens 2, 2 and 5 give two strokes: the third line inks the first two, then
  // starts a new batch.
  if (linesPending_ && (penWidth != pendingPen_ || colour != pendingColour_)) strokePendingLines();
  cairo_t* context = canvas_.cairoContext();
  // Only the first line of a batch clears the path; doing so later would drop the queued segments.
  if (!linesPending_) cairo_new_path(context);
  linesPending_ = true;
  pendingPen_ = penWidth;
  pendingColour_ = colour;
  cairo_move_to(context, a.x, a.y);
  cairo_line_to(context, b.x, b.y);
}

void CairoPrinterDevice::fillPolygon(std::span<const DevicePoint> points, const DeviceFill& fill) {
  // Fewer than three points enclose no area, and pending lines stay queued.
  if (points.size() < 3) return;
  strokePendingLines();
  VectorPath path;
  path.moveTo(points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i)
    path.lineTo(points[i].x, points[i].y);
  path.close();
  CanvasColor colour = canvasColour(fill.colour);
  colour.alpha = std::clamp(fill.opacity, 0.0, 1.0);
  canvas_.fillPath(path, colour, fill.nonZero ? FillRule::Winding : FillRule::EvenOdd);
}

void CairoPrinterDevice::drawEllipse(const DeviceRect& box, std::int32_t penWidth,
                                     std::uint32_t colour) {
  strokePendingLines();
  const SolidBrush brush(canvasColour(colour));
  // Halving in floating point keeps half pixels: sides at 10 and 15 give centre 12.5 and radius
  // 2.5.
  const CanvasEllipse ellipse{
      {static_cast<float>((static_cast<double>(box.left) + box.right) / 2.0),
       static_cast<float>((static_cast<double>(box.top) + box.bottom) / 2.0)},
      static_cast<float>((static_cast<double>(box.right) - box.left) / 2.0),
      static_cast<float>((static_cast<double>(box.bottom) - box.top) / 2.0)};
  canvas_.fillEllipse(ellipse, brush);
  canvas_.strokeEllipse(ellipse, brush, penWidth);
}

DeviceTextResult CairoPrinterDevice::drawTextRun(const DeviceTextRun& run) {
  strokePendingLines();
  // faceAvailable needs a Pango context, so the null test comes first.
  if (!pango_ || !faceAvailable(run.face)) return {DeviceTextStatus::FaceSubstituted, 0};
  if (run.height <= 0) return {DeviceTextStatus::FontNotCreated, 0};
  PangoFontDescription* description = pango_font_description_new();
  const std::string face(run.face);
  pango_font_description_set_family(description, face.c_str());
  // An absolute size counts device units instead of points, so a height of 50 means 50 pixels
  // whatever the resolution.
  pango_font_description_set_absolute_size(description,
                                           static_cast<double>(run.height) * PANGO_SCALE);
  PangoLayout* layout = pango_layout_new(pango_);
  pango_layout_set_font_description(layout, description);
  // The layout keeps its own copy of the description.
  pango_font_description_free(description);
  pango_layout_set_text(layout, run.utf8.data(), static_cast<int>(run.utf8.size()));

  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  // Pango measures in 1/1024 units: a logical width of 102400 is 100 pixels.
  const double width = static_cast<double>(logical.width) / PANGO_SCALE;
  // The upper bound is the largest 32-bit signed value, so the rounded width fits the result.
  if (!std::isfinite(width) || width < 0.0 || width > 2147483647.0) {
    g_object_unref(layout);
    return {DeviceTextStatus::NotMeasured, 0};
  }
  // A run whose origin is too far out is skipped below but still reports Drawn with its width.
  DeviceTextResult result{DeviceTextStatus::Drawn, static_cast<std::int32_t>(std::lround(width))};
  if (std::abs(static_cast<double>(run.origin.x)) <= kMaxDrawnTextOrigin &&
      std::abs(static_cast<double>(run.origin.y)) <= kMaxDrawnTextOrigin) {
    cairo_t* context = canvas_.cairoContext();
    cairo_save(context);
    cairo_translate(context, run.origin.x, run.origin.y);
    // escapement counts tenths of a degree: 900 becomes minus a quarter turn, which is
    // counter-clockwise on the page because y grows downwards.
    cairo_rotate(context, -run.escapement * std::numbers::pi / 1800.0);
    const CanvasColor colour = canvasColour(run.colour);
    cairo_set_source_rgb(context, colour.red, colour.green, colour.blue);
    // Pango draws from the layout's top-left corner; moving up by the baseline puts the baseline
    // on the run's origin.
    cairo_move_to(context, 0.0,
                  -static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE);
    pango_cairo_show_layout(context, layout);
    cairo_restore(context);
    // A Cairo context keeps its first error, so once one run fails here, later runs on this
    // context report NotDrawn too.
    if (cairo_status(context) != CAIRO_STATUS_SUCCESS) result = {DeviceTextStatus::NotDrawn, 0};
  }
  g_object_unref(layout);
  return result;
}

}  // namespace kv::platform
