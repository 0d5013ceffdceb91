/*
 * Maps the renderer's primitives from drawing units to printer pixels, cuts them in double
 * precision to the page and passes the rest to the device. The draw methods share toDevice for the
 * mapping and nearestDeviceInt for the rounding, and end in noteDrawn, which compares the
 * primitive's reach with inkArea_ to learn whether the sheet gets a mark. clipToWindow narrows
 * that area, so it has to run before the first primitive. In a dry run the device is left alone
 * and drawText does no more than prepare its string.
 */
#include "plot/print/gdi_printer_backend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/segment_box_touch.h"
#include "core/polygon/polygon_clip.h"
#include "core/text/cad_text.h"
#include "platform/print/printer_device.h"
#include "text/display_text.h"
#include "text/fonts/program_font_files.h"

namespace kv::ui {
namespace {

// Device pixels a line's clip reaches past the page beyond its pen, so its round caps still
// meet the page's edge.
constexpr double kClipSlackPixels = 2.0;

// Drops the top byte, so the colour can be compared with kPaperColour.
std::uint32_t rgbOf(const render::PrimitiveStyle& style) {
  return style.colour & 0xFFFFFFu;
}

bool finite(Vec2 point) {
  return std::isfinite(point.x) && std::isfinite(point.y);
}

[[noreturn]] void failText(const char* message) {
  throw std::runtime_error(message);
}

// Null means the run was drawn. The return after the switch covers a status outside the listed
// values.
const char* textFailure(platform::DeviceTextStatus status) {
  switch (status) {
    case platform::DeviceTextStatus::Drawn:
      return nullptr;
    case platform::DeviceTextStatus::FontNotCreated:
      return kPrinterFontNotCreated;
    case platform::DeviceTextStatus::FaceSubstituted:
      return kPrinterFontUnavailable;
    case platform::DeviceTextStatus::NotMeasured:
      return kPrinterTextNotMeasured;
    case platform::DeviceTextStatus::NotDrawn:
      return kPrinterTextFailed;
  }
  return kPrinterTextFailed;
}

// The polygon's part inside the box, by the box's four sides in turn.
std::vector<Vec2> clipPolygonToBox(std::vector<Vec2> polygon, const Aabb2& box) {
  // Each directed side keeps the box on its left.
  const Vec2 sides[4][2] = {{{box.minX, 1.0}, {box.minX, 0.0}},
                            {{box.maxX, 0.0}, {box.maxX, 1.0}},
                            {{0.0, box.minY}, {1.0, box.minY}},
                            {{1.0, box.maxY}, {0.0, box.maxY}}};
  // A side's left is meant with y pointing up: the first one runs from y 1 down to y 0 at minX, so
  // its left is where x exceeds minX.
  for (const auto& side : sides) {
    // Each cut can use the polygon up, so this is tested before every side. The last cut is not
    // followed by a test, and the caller checks the size again.
    if (polygon.size() < 3) return {};
    polygon = clipPolygonToHalfPlane(polygon, side[0], side[1], true);
  }
  return polygon;
}

}  // namespace

std::int32_t nearestDeviceInt(double v) {
  // NaN has to go first: clamp would hand it through, and converting it to an integer is
  // undefined. Clamping before the cast does the same for values out of range.
  if (std::isnan(v)) return 0;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::round(std::clamp(v, low, high)));
}

// Without a device the pass becomes a dry run whatever the flag says. pageArea reads placement_
// and metrics_, so both must stay declared ahead of inkArea_, as members are initialised in order
// of declaration.
GdiPrinterBackend::GdiPrinterBackend(bool dryRun, platform::PrinterDevice* device,
                                     const PrinterPagePlacement& placement,
                                     const PrinterPageMetrics& metrics)
    : dryRun_(dryRun || !device),
      device_(device),
      placement_(placement),
      metrics_(metrics),
      inkArea_(pageArea(0.0)) {}

// Device y grows downwards, so y is counted up from the page's bottom. With the window's minimum
// at 0, 10 pixels per unit, pageBottom 1000 and an offset of 40, y = 5 gives 960 - 50 = 910. The
// physical offsets move the origin from the sheet's corner to the device's own.
Vec2 GdiPrinterBackend::toDevice(Vec2 point) const {
  return {(point.x - placement_.window.minX) * placement_.pixelsPerUnitX +
              (placement_.pageLeft - metrics_.physicalOffsetX),
          (placement_.pageBottom - metrics_.physicalOffsetY) -
              (point.y - placement_.window.minY) * placement_.pixelsPerUnitY};
}

platform::DevicePoint GdiPrinterBackend::toDevicePoint(Vec2 point) const {
  const Vec2 device = toDevice(point);
  return {nearestDeviceInt(device.x), nearestDeviceInt(device.y)};
}

Aabb2 GdiPrinterBackend::pageArea(double grow) const {
  return {placement_.pageLeft - metrics_.physicalOffsetX - grow,
          placement_.pageTop - metrics_.physicalOffsetY - grow,
          placement_.pageRight - metrics_.physicalOffsetX + grow,
          placement_.pageBottom - metrics_.physicalOffsetY + grow};
}

// A dip is 1/96 inch. At 600 dpi a width of 0.5 gives 3.125 and so 3 pixels; a width of 0 still
// gives a pen of 1.
std::int32_t GdiPrinterBackend::penWidth(double dips) const {
  return std::max<std::int32_t>(1, nearestDeviceInt(dips * metrics_.dpiX / 96.0));
}

// Rounding outwards keeps partly covered pixels: edges at 10.2 and 20.1 become 10 and 21.
platform::DeviceRect GdiPrinterBackend::coveringDeviceRect(const Aabb2& area) const {
  const Vec2 topLeft = toDevice({area.minX, area.maxY});
  const Vec2 bottomRight = toDevice({area.maxX, area.minY});
  return {nearestDeviceInt(std::floor(topLeft.x)), nearestDeviceInt(std::floor(topLeft.y)),
          nearestDeviceInt(std::ceil(bottomRight.x)), nearestDeviceInt(std::ceil(bottomRight.y))};
}

// Intersects with the area so far, so repeated calls can only shrink it. The mark test is narrowed
// in a dry run as well, the device clip only when there is a device.
void GdiPrinterBackend::clipToWindow(const Aabb2& window) {
  const platform::DeviceRect rect = coveringDeviceRect(window);
  inkArea_ = {std::max<double>(inkArea_.minX, rect.left), std::max<double>(inkArea_.minY, rect.top),
              std::min<double>(inkArea_.maxX, rect.right),
              std::min<double>(inkArea_.maxY, rect.bottom)};
  if (!dryRun_) device_->intersectClip(rect);
}

// The flag is only ever raised; one visible primitive settles it for the whole pass.
void GdiPrinterBackend::noteDrawn(std::uint32_t rgb, bool reachesInkArea) {
  if (reachesInkArea && (rgb & 0xFFFFFF) != kPaperColour) markedSheet_ = true;
}

// Page edges are rounded outwards here too, so the clip does not cut a pixel the page partly
// covers.
void GdiPrinterBackend::beginFrame(const render::FrameInfo&) {
  if (dryRun_) return;
  device_->intersectClip(
      {nearestDeviceInt(std::floor(placement_.pageLeft - metrics_.physicalOffsetX)),
       nearestDeviceInt(std::floor(placement_.pageTop - metrics_.physicalOffsetY)),
       nearestDeviceInt(std::ceil(placement_.pageRight - metrics_.physicalOffsetX)),
       nearestDeviceInt(std::ceil(placement_.pageBottom - metrics_.physicalOffsetY))});
}

void GdiPrinterBackend::drawLine(Vec2 a, Vec2 b, const render::PrimitiveStyle& style) {
  if (dryRun_) return;
  const std::int32_t pen = penWidth(style.strokeWidth);
  Vec2 from = toDevice(a);
  Vec2 to = toDevice(b);
  if (!finite(from) || !finite(to)) return;
  double enter = 0.0;
  double leave = 1.0;
  // The area grows by the full pen width plus the slack, so a cut end and its cap lie outside the
  // page and do not show as a false line end.
  const Aabb2 area = pageArea(pen + kClipSlackPixels);
  // enter and leave become fractions of the way from one end to the other. A line from x = -100 to
  // 100 entering an area at -50 gets enter = 0.25.
  if (!clipSegmentParameter(from, to, area, enter, leave)) return;
  const Vec2 delta{to.x - from.x, to.y - from.y};
  // With ends far beyond the page the interpolation loses its precision; the cut ends belong on
  // the area's border whatever rounding did to them.
  const auto inArea = [&area](Vec2 p) {
    return Vec2{std::clamp(p.x, area.minX, area.maxX), std::clamp(p.y, area.minY, area.maxY)};
  };
  const Vec2 start = inArea({from.x + delta.x * enter, from.y + delta.y * enter});
  const Vec2 end = inArea({from.x + delta.x * leave, from.y + delta.y * leave});
  device_->drawLine({nearestDeviceInt(start.x), nearestDeviceInt(start.y)},
                    {nearestDeviceInt(end.x), nearestDeviceInt(end.y)}, pen, rgbOf(style));
  // A pen of 5 pixels inks 2.5 to either side of its centre line, so a line running just off the
  // page can still leave a mark.
  const double halfPen = pen / 2.0;
  const Aabb2 penReach{inkArea_.minX - halfPen, inkArea_.minY - halfPen, inkArea_.maxX + halfPen,
                       inkArea_.maxY + halfPen};
  // The stroke reaches the ink area when its centre line comes within half a pen of it.
  noteDrawn(rgbOf(style), segmentTouchesBox(start, end, penReach));
}

void GdiPrinterBackend::fillPolygon(std::span<const Vec2> points,
                                    const render::PrimitiveStyle& style) {
  if (dryRun_ || points.size() < 3) return;
  std::vector<Vec2> mapped;
  mapped.reserve(points.size());
  for (Vec2 point : points) {
    const Vec2 device = toDevice(point);
    // One vertex that cannot be mapped drops the whole polygon, as leaving it out would change the
    // shape.
    if (!finite(device)) return;
    mapped.push_back(device);
  }
  // Clipping comes before rounding; clamping far-off vertices to the integer range instead would
  // bend the edges that lead to them.
  const std::vector<Vec2> inside = clipPolygonToBox(std::move(mapped), pageArea(kClipSlackPixels));
  if (inside.size() < 3) return;
  std::vector<platform::DevicePoint> devicePoints;
  devicePoints.reserve(inside.size());
  Aabb2 covered;
  for (Vec2 point : inside) {
    devicePoints.push_back({nearestDeviceInt(point.x), nearestDeviceInt(point.y)});
    // Collects the bounds of the clipped, unrounded vertices for the mark test below.
    covered.expand(point);
  }
  device_->fillPolygon(devicePoints, {rgbOf(style), style.fillOpacity, style.nonZeroFill != 0});
  noteDrawn(rgbOf(style), covered.intersects(inkArea_));
}

void GdiPrinterBackend::drawDot(Vec2 centre, double size, const render::PrimitiveStyle& style) {
  if (dryRun_) return;
  // size serves as a radius in dips, not as a diameter, and is at least one pixel.
  const std::int32_t radius =
      std::max<std::int32_t>(1, nearestDeviceInt(size * metrics_.dpiX / 96.0));
  const Vec2 at = toDevice(centre);
  if (!finite(at)) return;
  // As a double, the radius keeps the sums below from overflowing when the centre sits at the end
  // of the integer range.
  const double r = radius;
  const Aabb2 covered{at.x - r, at.y - r, at.x + r + 1.0, at.y + r + 1.0};
  if (!covered.intersects(pageArea(kClipSlackPixels))) return;
  const platform::DevicePoint c{nearestDeviceInt(at.x), nearestDeviceInt(at.y)};
  // The right and bottom edges go one pixel further: centre 50 and radius 3 give 47 to 54. The pen
  // is half the radius by integer division, so radius 5 gives 2, and radius 1 is lifted from 0 to
  // 1.
  device_->drawEllipse({nearestDeviceInt(c.x - r), nearestDeviceInt(c.y - r),
                        nearestDeviceInt(c.x + r + 1.0), nearestDeviceInt(c.y + r + 1.0)},
                       std::max<std::int32_t>(1, radius / 2), rgbOf(style));
  noteDrawn(rgbOf(style), covered.intersects(inkArea_));
}

void GdiPrinterBackend::drawText(const render::TextPrimitive& text,
                                 const render::PrimitiveStyle& style) {
  // Written as a negated comparison so that a NaN height is refused along with zero and negative
  // ones.
  if (text.text.empty() || !(text.height > 0.0) || !std::isfinite(text.height)) return;
  // Stands before the dry-run test so that a rehearsal prepares the string as well. The UTF-8 and
  // glyph checks further down belong to the drawing pass.
  const std::string prepared = drawnCadText(text.text, text.isMText != 0);
  if (dryRun_) return;

  const double pixelHeight = placement_.pixelsPerUnitY * text.height;
  if (!(pixelHeight <= kMaxPrintedTextPixels)) return;
  const std::int32_t height = std::max<std::int32_t>(1, nearestDeviceInt(pixelHeight));
  // The angle is passed in tenths of a degree: a quarter turn, pi / 2, becomes 900.
  const std::int32_t escapement = nearestDeviceInt(text.rotation * 1800.0 / std::numbers::pi);
  const double cosine = std::cos(text.rotation);
  const double sine = std::sin(text.rotation);
  // Line spacing below 1 counts as 1. Height 2.5 with spacing 1.5 puts baselines 3.75 units apart.
  const double pitch = std::max(1.0, text.lineSpacing) * text.height;
  // A TEXT stands on its insertion point; an MTEXT hangs from it, its first baseline one text
  // height below.
  const double drop = text.isMText ? text.height : 0.0;

  std::vector<DisplayTextRun> runs;
  std::size_t lineStart = 0;
  for (std::size_t line = 0;; ++line) {
    // Without a further line break find returns npos, and the minimum turns that into the end of
    // the text. "A\nB" gives the ranges 0 to 1 and 2 to 3; a trailing break gives one last empty
    // line.
    const std::size_t lineEnd = std::min(prepared.find('\n', lineStart), prepared.size());
    const std::string_view lineText(prepared.data() + lineStart, lineEnd - lineStart);
    // Distance from the insertion point to this baseline, measured across the text. Unrotated it
    // runs straight down; at a quarter turn it runs towards positive x.
    const double along = drop + static_cast<double>(line) * pitch;
    const platform::DevicePoint origin =
        toDevicePoint({text.position.x + along * sine, text.position.y - along * cosine});
    // A failure throws out of the pass with earlier lines already drawn, so the caller has to
    // discard the page.
    if (!decodeUtf8CodePoints(lineText, runs)) failText(kPrinterTextInvalidUtf8);
    double advance = 0.0;
    for (const DisplayTextRun& run : runs) {
      if (run.font == DisplayFontClass::Missing) failText(kPrinterGlyphMissing);
      const std::string_view face =
          run.font == DisplayFontClass::Osifont ? kTechnicalFamily : kMainDisplayFamily;
      // advance is in device pixels along the baseline, and the sine is subtracted because device
      // y grows downwards. Each run starts from the line's origin plus the total so far, so the
      // rounding of one start is not carried into the next.
      const platform::DeviceTextRun deviceRun{{nearestDeviceInt(origin.x + cosine * advance),
                                               nearestDeviceInt(origin.y - sine * advance)},
                                              face,
                                              height,
                                              escapement,
                                              run.utf8,
                                              rgbOf(style)};
      const platform::DeviceTextResult result = device_->drawTextRun(deviceRun);
      if (const char* failure = textFailure(result.status)) failText(failure);
      // Whatever the rotation, the run lies within its advance and height of its origin.
      const double reach = std::abs(static_cast<double>(result.width)) + height;
      const double x = deviceRun.origin.x;
      const double y = deviceRun.origin.y;
      noteDrawn(rgbOf(style),
                Aabb2{x - reach, y - reach, x + reach, y + reach}.intersects(inkArea_));
      advance += result.width;
    }
    // The test follows the drawing so that the last line, which has no break after it, is still
    // printed.
    if (lineEnd == prepared.size()) break;
    lineStart = lineEnd + 1;
  }
}

}  // namespace kv::ui
