// What the printer back end draws through: integer device pixels from the top-left corner of the
// printable area, solid colours (0xRRGGBB) and translucent fills, pen widths in pixels, and text
// runs measured as they are drawn. The page's device implements it; tests record the calls.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kv::platform {

struct DevicePoint {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const DevicePoint&, const DevicePoint&) = default;
};

struct DeviceRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  friend bool operator==(const DeviceRect&, const DeviceRect&) = default;
};

// What a polygon is filled with: a solid colour at an opacity, by a fill rule.
struct DeviceFill {
  std::uint32_t colour = 0;
  double opacity = 1.0;  // 0 (invisible) to 1
  bool nonZero = false;  // the non-zero winding rule, else even-odd
};

// One run of text in one face, drawn on its baseline from origin.
struct DeviceTextRun {
  DevicePoint origin;
  std::string_view face;
  std::int32_t height = 0;      // character height in pixels
  std::int32_t escapement = 0;  // tenths of a degree, counter-clockwise
  std::string_view utf8;
  std::uint32_t colour = 0;
};

enum class DeviceTextStatus : std::uint8_t {
  Drawn,
  FontNotCreated,   // no font of that face and size could be made
  FaceSubstituted,  // the device would draw with another family than the one asked
  NotMeasured,
  NotDrawn,
};

struct DeviceTextResult {
  DeviceTextStatus status = DeviceTextStatus::Drawn;
  std::int32_t width = 0;  // the run's logical advance in pixels, when drawn
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Later drawing stays inside the rectangle (and inside every earlier one) for the page.
  virtual void intersectClip(const DeviceRect& rect) = 0;
  // A solid stroke with round caps and joins.
  virtual void drawLine(DevicePoint a, DevicePoint b, std::int32_t penWidth,
                        std::uint32_t colour) = 0;
  // No outline.
  virtual void fillPolygon(std::span<const DevicePoint> points, const DeviceFill& fill) = 0;
  // The ellipse inscribed in box (right and bottom exclusive), filled and outlined.
  virtual void drawEllipse(const DeviceRect& box, std::int32_t penWidth, std::uint32_t colour) = 0;
  virtual DeviceTextResult drawTextRun(const DeviceTextRun& run) = 0;
};

}  // namespace kv::platform
